#include "app/frame/update_band.h"

#include "app/frame/idle_update_band.h"

// Until the program has an update band of its own, the window keeps one that never asks for room.
UpdateBand* CreateUpdateBand(QWidget* parent) {
    return new IdleUpdateBand(parent);
}
