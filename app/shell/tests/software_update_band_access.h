#pragma once

// The update band's timers and mode, for its tests: they tick the timers themselves instead of
// waiting for them.

#include <QTimer>

#include "app/shell/software_update_band.h"

struct SoftwareUpdateBandTestAccess {
    static int32_t Mode(const SoftwareUpdateBand& band) { return band.mode; }
    static bool Polling(const SoftwareUpdateBand& band) { return band.softwareUpdateTimer->isActive(); }
    static void PollTick(SoftwareUpdateBand& band) { band.SoftwareUpdateTimerTick(); }
    static bool HideTimerOn(const SoftwareUpdateBand& band) { return band.downloadHideTimer->isActive(); }
    static void HideTick(SoftwareUpdateBand& band) { band.DownloadHideTimerTick(); }
    static bool Sliding(const SoftwareUpdateBand& band) { return band.animationTimer->isActive(); }
    static void AnimationTick(SoftwareUpdateBand& band) { band.AnimationStep(); }
};

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/clock/ms_clock.h"

namespace updatebandtest {

using Access = SoftwareUpdateBandTestAccess;

// Polls as the band's timer would until the band is in the mode; false when polling stopped first
// or the mode never came (after a generous wait).
inline bool PollUntilMode(SoftwareUpdateBand& band, int32_t mode) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (Access::Mode(band) != mode) {
        if (!Access::Polling(band) || std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        Access::PollTick(band);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Polls until the band stops polling.
inline void PollUntilStopped(SoftwareUpdateBand& band) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (Access::Polling(band) && std::chrono::steady_clock::now() < deadline) {
        Access::PollTick(band);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_FALSE(Access::Polling(band));
}

// Runs the slide to its end, the clock moving 10 ms a frame; returns the frames it took.
inline int Slide(SoftwareUpdateBand& band, qvclock::ManualClock& clock) {
    int frames = 0;
    while (Access::Sliding(band) && frames < 10000) {
        clock.Advance(10);
        Access::AnimationTick(band);
        ++frames;
    }
    EXPECT_FALSE(Access::Sliding(band));
    return frames;
}

}  // namespace updatebandtest
