// Times the twelve-track view of the lighting editor with 1,000 segments in one track and 100 in each
// of the others: Arrange of every track, a time change at the front of the long track, a zoom in, a
// zoom out and ZoomToFit. Each figure is the median of several runs, first for the call alone and
// then with the repaint that follows it.
//
// The view is shown in a window on the display; without one the program starts its own Xvfb, and
// when that cannot start either it runs on the offscreen platform.

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QStyleFactory>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <vector>

#include "app/lighting_editor/tracks/lumet_scrollable_tracks.h"
#include "app/lighting_editor/tracks/lumet_track.h"
#include "app/lighting_editor/tracks/lumet_track_element.h"
#include "bench/own_display.h"

namespace {

double Milliseconds(const std::function<void()>& step) {
    QElapsedTimer timer;
    timer.start();
    step();
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void Repaint(QWidget* window) {
    window->repaint();
    QCoreApplication::processEvents();
}

}  // namespace

int main(int argc, char** argv) {
    std::optional<benchdisplay::XServer> xvfb;
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform == nullptr && std::getenv("DISPLAY") == nullptr &&
        std::getenv("WAYLAND_DISPLAY") == nullptr) {
        xvfb.emplace("1600x1000x24");
        if (xvfb->display().empty()) {
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
        } else {
            setenv("DISPLAY", xvfb->display().c_str(), 1);
        }
    }
    int result = 0;
    {
        QApplication app(argc, argv);
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        std::printf("platform: %s\n", QGuiApplication::platformName().toUtf8().constData());

        QWidget window;
        window.resize(1200, 720);
        auto* view = new LumetScrollableTracks(&window);
        view->setGeometry(0, 0, 1200, 720);
        double built = Milliseconds([&] {
            view->SetTrackCount(12);
            for (int t = 1; t <= 12; ++t) {
                view->SetTrackVisible(t, true);
                LumetTrack* track = view->track(t);
                track->SetLightColor(0x40C0FF);
                const int count = t == 1 ? 1000 : 100;
                for (int i = 0; i < count; ++i) {
                    // 0.03 to 0.15 s: 90 s in the long track, 14400 pixels at the default scale.
                    track->AddTrack(0.03 + (i % 7) * 0.02, (i * 13) % 101);
                }
            }
        });
        window.show();
        Repaint(&window);
        std::printf("built 12 tracks, %d segments: %.1f ms\n", view->BlockCount(), built);

        constexpr int kRuns = 7;
        const auto measure = [&](const char* name, const std::function<void()>& prepare,
                                 const std::function<void()>& step) {
            std::vector<double> alone;
            std::vector<double> painted;
            for (int run = 0; run < kRuns; ++run) {
                prepare();
                Repaint(&window);
                alone.push_back(Milliseconds(step));
                prepare();
                Repaint(&window);
                painted.push_back(Milliseconds([&] {
                    step();
                    Repaint(&window);
                }));
            }
            prepare();
            const float before = view->TimeScale();
            step();
            std::printf("%-34s %8.2f ms   with repaint %8.2f ms   (scale %.2f -> %.2f)\n", name,
                        Median(alone), Median(painted), before, view->TimeScale());
        };
        const auto nothing = [&] { view->ZoomToDefault(); };
        measure("Arrange (all 12 tracks)", nothing, [&] {
            for (int t = 1; t <= 12; ++t) {
                view->track(t)->Arrange();
            }
        });
        LumetTrackElement* front = view->track(1)->GetTrack(1);
        measure(
            "time of the first of 1000 segments", [&] { front->SetTime(0.03); },
            [&] { front->SetTime(0.5); });
        measure(
            "ZoomIn", [&] { view->ZoomToDefault(); }, [&] { view->ZoomIn(); });
        measure(
            "ZoomOut", [&] { view->ZoomToDefault(); }, [&] { view->ZoomOut(); });
        measure(
            "ZoomToFit", [&] { view->ZoomToDefault(); }, [&] { view->ZoomToFit(); });
        std::printf("fitted scale %.2f twips per second, content %d twips in a view of %d\n",
                    view->TimeScale(), view->ContentWidthTwips(), view->ContainerWidth());
        if (view->ContentWidthTwips() > view->ContainerWidth()) {
            result = 1;
        }
    }
    return result;
}
