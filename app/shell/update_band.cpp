/*
 * Makes the window's bottom band as a SoftwareUpdateBand inside parent.
 */
#include "app/shell/update_band.h"

#include "app/shell/software_update_band.h"

UpdateBand* CreateUpdateBand(QWidget* parent) {
    return new SoftwareUpdateBand(parent);
}
