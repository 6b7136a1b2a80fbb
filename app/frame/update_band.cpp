/*
 * Every band made through this factory is a SoftwareUpdateBand given parent.
 */
#include "app/frame/update_band.h"

#include "app/frame/software_update_band.h"

UpdateBand* CreateUpdateBand(QWidget* parent) {
    return new SoftwareUpdateBand(parent);
}
