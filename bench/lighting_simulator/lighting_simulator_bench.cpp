// Runs the simulator view's timer tick with six 128 x 128 light pictures over a 640 x 480 background,
// every light changing its brightness on every frame, and prints the CPU time a frame takes (the
// tick, the model's events, the six drawings through the library and the repaint) against the 25 ms
// frame period. The clock is stepped by hand, 25 ms a frame, so every frame advances the same.
//
// Run it from the build's bin folder in a release build: bin/lighting_simulator_bench [frames]. It
// shows a window on the display in DISPLAY (for example under xvfb-run), else on the offscreen
// platform.

#include <QApplication>
#include <QImage>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "app/history/history.h"
#include "app/lighting_editor/simulator/lumet_simulator.h"
#include "app/lighting_editor/simulator/lumet_simulator_control.h"
#include "app/lighting_editor/tracks/lumet_scrollable_tracks.h"
#include "app/lighting_editor/tracks/lumet_track.h"
#include "platform/clock/ms_clock.h"

namespace {

constexpr int kChannels = 6;
constexpr int kLightSize = 128;
constexpr int kFramePeriodMs = LumetSimulatorControl::kUpdateIntervalMs;

double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

QImage Background() {
    QImage image(640, 480, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            image.setPixel(x, y, qRgb(x % 256, y % 256, (x + y) % 256));
        }
    }
    return image;
}

// A lit disc on black: the black corners show the background.
QImage LightPicture() {
    QImage image(kLightSize, kLightSize, QImage::Format_RGB32);
    const double r = kLightSize / 2.0;
    for (int y = 0; y < kLightSize; ++y) {
        for (int x = 0; x < kLightSize; ++x) {
            const double d = std::hypot(x + 0.5 - r, y + 0.5 - r) / r;
            const int level = d >= 1 ? 0 : 255 - static_cast<int>(d * 200);
            image.setPixel(x, y, qRgb(level, level, level));
        }
    }
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    if (!getenv("DISPLAY") && !getenv("WAYLAND_DISPLAY")) {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
    }
    QApplication app(argc, argv);
    const int frames = argc > 1 ? std::max(1, atoi(argv[1])) : 4000;

    qvclock::ManualClock clock(1000);
    qvclock::ScopedClock scopedClock(clock);

    QWidget window;
    History history(&window);
    auto* tracks = new LumetScrollableTracks(&window);
    tracks->Initialize(&history);
    tracks->SetTrackCount(2 * kChannels);
    tracks->hide();
    // Every top track: 100 segments of 0.01 s at 1 % to 100 %, so a 25 ms step always lands on
    // another brightness.
    for (int c = 1; c <= kChannels; ++c) {
        for (int b = 1; b <= 100; ++b) {
            tracks->track(2 * c - 1)->AddTrack(0.01, b);
        }
    }
    auto* view = new LumetSimulatorControl(&window);
    LumetSimulator* model = view->data();
    model->Initialize(tracks);
    window.resize(800, 600);
    view->resize(800, 600);
    window.show();
    QApplication::processEvents();

    view->SetChanges(0, "Sim Background Image", LumetSimulatorControl::PictureText(Background()));
    const QString light = LumetSimulatorControl::PictureText(LightPicture());
    const int32_t colours[kChannels] = {0xFFFFFF, 0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF, 0xFF80FF};
    for (int c = 1; c <= kChannels; ++c) {
        model->SetLightColor(c, colours[c - 1]);
        view->SetChanges(c, "Sim Light Image", light);
    }
    QApplication::processEvents();

    long changes = 0;
    QObject::connect(model, &LumetSimulator::BrightnessChanged, [&changes](int32_t) { ++changes; });
    view->SetAutoUpdate(true);
    view->UpdateTimer()->stop();  // the bench drives the ticks itself

    const double start = CpuSeconds();
    for (int i = 0; i < frames; ++i) {
        clock.Advance(kFramePeriodMs);
        view->UpdateTimer_Timer();
        QApplication::processEvents();
    }
    const double perFrameMs = (CpuSeconds() - start) * 1000.0 / frames;

    std::printf("platform %s, %d frames, %d lights of %d x %d over 640 x 480\n",
                qPrintable(QGuiApplication::platformName()), frames, kChannels, kLightSize, kLightSize);
    std::printf("light redraws per frame: %.2f\n", static_cast<double>(changes) / frames);
    std::printf("CPU time per frame: %.3f ms of the %d ms frame period (%.1f %%)\n", perFrameMs,
                kFramePeriodMs, perFrameMs * 100.0 / kFramePeriodMs);
    return 0;
}
