#pragma once

// The lighting tracks in a shown, active test window on the offscreen platform (Fusion style, so
// pixel checks do not depend on the desktop), on the test harness's program services (prompts
// scripted, the debug switch on and debug lines recorded), with every note and event written to one
// log in the order it was raised.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QStyleFactory>
#include <QWidget>
#include <QtTest/QTest>
#include <memory>
#include <string>
#include <vector>

#include "app/history/messenger.h"
#include "app/lighting_editor/tracks/lumet_scrollable_tracks.h"
#include "app/lighting_editor/tracks/lumet_track.h"
#include "app/lighting_editor/tracks/lumet_track_element.h"
#include "tools/testsupport/app_services.h"

namespace trackstest {

using Log = std::vector<std::string>;

class TracksTest : public ::testing::Test {
  protected:
    void SetUp() override {
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        app_.ApplySwitches(QString(), true);
        app_.CaptureDebugLines();
        window = std::make_unique<QWidget>();
        window->resize(900, 400);
        // Somewhere outside the tracks for the focus to go.
        elsewhere = new QLineEdit(window.get());
        elsewhere->setGeometry(0, 380, 100, 20);
    }

    void TearDown() override {
        // Each widget's destruction searches the posted events: deliver them first.
        QCoreApplication::processEvents();
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void ShowWindow() {
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    // A track in the window at 2400 twips per second, 1200 twips (80 px) high, with segments of
    // the given times (brightness 0), its notes and events logged.
    LumetTrack* MakeTrack(std::initializer_list<double> times, int heightTwips = 1200) {
        auto* t = new LumetTrack(window.get());
        t->MoveTwips(0, 0, 13000, heightTwips);
        t->SetTimeScale(2400);
        t->SetLightColor(0xFFFFFF);
        for (double time : times) {
            t->AddTrack(time);
        }
        LogTrack(t);
        return t;
    }

    void LogNotes(LumetTrack* t) {
        QObject::connect(
            t->MyMessenger(), &Messenger::MessageReceived, t,
            [this, t](const QString& type, QObject* sender, QVariant& e) {
                int index = 0;
                for (int i = 1; i <= t->GetTrackCount(); ++i) {
                    if (t->GetTrack(i) == sender) {
                        index = i;
                    }
                }
                std::string line = "note " + type.toStdString() + " " + std::to_string(index);
                if (type == QLatin1String("BrightnessChanged") || type == QLatin1String("TimeChanged")) {
                    line += " " + e.toString().toStdString();
                }
                log.push_back(line);
            },
            Qt::DirectConnection);
    }

    void LogTrack(LumetTrack* t) {
        const auto add = [this](std::string s) { log.push_back(std::move(s)); };
        QObject::connect(t, &LumetTrack::ContentWidthChanged, [add] { add("ContentWidthChanged"); });
        QObject::connect(t, &LumetTrack::BrightnessChanged, [add](int32_t e, int32_t b) {
            add("BrightnessChanged " + std::to_string(e) + " " + std::to_string(b));
        });
        QObject::connect(t, &LumetTrack::FocusRequested, [add] { add("FocusRequested"); });
        QObject::connect(
            t, &LumetTrack::PasteStateRequested, t,
            [this, add](bool& state) {
                add("PasteStateRequested");
                state = pasteState;
            },
            Qt::DirectConnection);
        QObject::connect(t, &LumetTrack::SegmentAddRequested, [add] { add("SegmentAddRequested"); });
        QObject::connect(t, &LumetTrack::SegmentCutRequested,
                         [add](int32_t e) { add("SegmentCutRequested " + std::to_string(e)); });
        QObject::connect(t, &LumetTrack::SegmentCopyRequested,
                         [add](int32_t e) { add("SegmentCopyRequested " + std::to_string(e)); });
        QObject::connect(t, &LumetTrack::SegmentDeleteRequested,
                         [add](int32_t e) { add("SegmentDeleteRequested " + std::to_string(e)); });
        QObject::connect(t, &LumetTrack::SegmentInsertRequested,
                         [add](int32_t e) { add("SegmentInsertRequested " + std::to_string(e)); });
        QObject::connect(t, &LumetTrack::SegmentPasteRequested,
                         [add](int32_t e) { add("SegmentPasteRequested " + std::to_string(e)); });
        QObject::connect(t, &LumetTrack::SelectionChanged, [add] { add("SelectionChanged"); });
        QObject::connect(t, &LumetTrack::TimeChanged, [add](int32_t e, double time) {
            add("TimeChanged " + std::to_string(e) + " " + QString::number(time).toStdString());
        });
    }

    // The log without its runs of repeated lines (a selection change raises one event per segment).
    Log Collapsed() const {
        Log out;
        for (const auto& line : log) {
            if (out.empty() || out.back() != line) {
                out.push_back(line);
            }
        }
        return out;
    }

    static std::vector<int> SelectedOf(const LumetTrack* t) {
        std::vector<int> selected;
        for (int i = 1; i <= t->SelectedIndexCount(); ++i) {
            selected.push_back(t->SelectedIndices(i));
        }
        return selected;
    }

    // A point on the segment's own surface, clear of the grip and the options panel.
    static QPoint Body(const LumetTrackElement*) { return QPoint(2, 2); }

  private:
    qvtest::AppServices app_;

  protected:
    std::vector<QString>& debugLines = app_.lines;
    ScriptedPromptService& prompts = app_.prompts;
    Log log;
    bool pasteState = false;
    std::unique_ptr<QWidget> window;
    QLineEdit* elsewhere = nullptr;
};

}  // namespace trackstest
