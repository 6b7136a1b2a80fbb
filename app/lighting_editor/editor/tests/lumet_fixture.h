#pragma once

// The lighting editor in a window of its own on the offscreen platform, on the test harness's program
// services (prompts scripted, a manual clock), and the helpers its tests share: the segments of a
// track, and document files read as their lines.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFocusEvent>
#include <QLineEdit>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <QtTest/QTest>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/history/history.h"
#include "app/lighting_editor/editor/lumet_control.h"
#include "app/lighting_editor/tracks/lumet_scrollable_tracks.h"
#include "app/lighting_editor/tracks/lumet_track.h"
#include "app/lighting_editor/tracks/lumet_track_element.h"
#include "tools/testsupport/app_services.h"
#include "tools/testsupport/line_files.h"
#include "tools/testsupport/test_support.h"

namespace lumettest {

// A segment as brightness (percent) and time (seconds).
using Segment = std::pair<int32_t, double>;
using Segments = std::vector<Segment>;
// One document line: the prefix, then the arguments.
using Line = std::vector<std::string>;

inline Segments SegmentsOf(const LumetTrack* track) {
    Segments segments;
    for (int32_t i = 1; i <= track->GetTrackCount(); ++i) {
        const LumetTrackElement* element = track->GetTrack(i);
        segments.emplace_back(element->brightness(), element->time());
    }
    return segments;
}

// Puts segments at the end of a track of the editor through one record, as a paste would.
void AppendSegments(LumetControl* editor, int32_t channel, bool isOn, const Segments& segments);

// The lines of a document file: the bzip2 stream decompressed and taken apart by the line-file
// layout (lengths, a flag byte, one-byte or two-byte code units).
std::vector<Line> ReadLines(const QString& path);
// The raw bytes of the document file decompressed.
using qvtest::DecompressedFile;
// Writes lines as a document file through the library's line-file exports.
void WriteLines(const QString& path, const std::vector<Line>& lines);

class EditorTest : public ::testing::Test {
  protected:
    EditorTest() { qvtest::UseSimulatedDriver(); }

    void SetUp() override {
        app_.ApplySwitches();
        host = std::make_unique<QWidget>();
        host->resize(900, 600);
        editor = new LumetControl(host.get());
        editor->resize(host->size());
        host->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
    }

    void TearDown() override { host.reset(); }

    QString Path(const std::string& name) const {
        return QString::fromStdString((dir.path() / name).string());
    }

    History& history() { return *editor->historyObject(); }
    LumetTrack* Track(int32_t t) { return editor->Tracks()->track(t); }

    // Saves the document under name with the save dialog answered; true when it was written.
    bool SaveAs(const QString& path) {
        prompts.AnswerFile(FileAnswer{path, 1});
        return history().SaveHistoryAs();
    }

    // Selects segments of track t, the first one current.
    void Select(int32_t t, std::initializer_list<int32_t> positions);

    // The tab strip's tab i (0-based), as a click selects it.
    void ShowTab(int index);

    // Types text into a box and moves the focus away, which validates it.
    static void Type(QLineEdit* box, const QString& text) {
        box->setText(text);
        Leave(box);
    }

    static void Leave(QWidget* control) {
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(control, &out);
    }

    qvtest::TempDir dir;
    qvtest::AppServices app_;
    ScriptedPromptService& prompts = app_.prompts;
    std::unique_ptr<QWidget> host;
    LumetControl* editor = nullptr;
};

}  // namespace lumettest
