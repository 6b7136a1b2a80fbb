#pragma once

// A band that never asks for room: it stays out of view and never asks to be moved or to close.

#include "app/frame/update_band.h"

class IdleUpdateBand : public UpdateBand {
    Q_OBJECT
  public:
    using UpdateBand::UpdateBand;

    int32_t DesiredTop() const override { return 0; }
    int32_t DesiredHeight() const override { return 0; }
};
