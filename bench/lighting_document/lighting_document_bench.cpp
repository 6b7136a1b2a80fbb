// Opens a lighting document of 2,000 segment records and 200 settings records in the real lighting
// editor (reading, replaying and showing it) and saves it again, and prints both times.
//
// Run it from the build's bin folder: QT_QPA_PLATFORM=offscreen bin/lighting_document_bench

#include <QApplication>
#include <QDir>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/history/history.h"
#include "app/lighting_editor/editor/lumet_control.h"
#include "app/lighting_editor/tracks/lumet_scrollable_tracks.h"
#include "bench/lighting_editor_window.h"
#include "tools/testsupport/line_files.h"
#include "tools/testsupport/scripted_prompt_service.h"

namespace {

using Line = std::vector<QString>;

// The inserts, time changes and brightness changes together make the printed 2,000 segment records
// (1600 + 200 + 200).
constexpr int kInserts = 1600;
constexpr int kTimeChanges = 200;
constexpr int kBrightnessChanges = 200;
constexpr int kSettings = 200;

// The document: segments inserted round the twelve tracks, then time and brightness changes of
// their first segments, then settings of every channel.
std::vector<Line> Document() {
    std::vector<Line> records;
    // Indexed by track 1 to 12, with slot 0 unused, each entry counts the inserts so far on its
    // track, giving the fourth field 1, 2, 3 and so on.
    int counts[13] = {};
    for (int i = 0; i < kInserts; ++i) {
        // Track t yields the second field (t + 1) / 2, from 1 to 6, and a third field of 1 for
        // even t: t = 7 gives 4 and 0, t = 8 gives 4 and 1.
        const int t = i % 12 + 1;
        // Times run from 0.01 to 2.5 in steps of 0.01; a leading "0" is dropped, so i = 4 writes
        // ".05" while i = 149 writes "1.5".
        const QString time = QString::number((i % 250 + 1) / 100.0);
        records.push_back({QStringLiteral("LumetTrackInsert"), QString::number((t + 1) / 2),
                           QString::number(t % 2 == 0 ? 1 : 0), QString::number(++counts[t]),
                           QString::number(i % 101),
                           time.startsWith(QLatin1String("0.")) ? time.mid(1) : time});
    }
    for (int i = 0; i < kTimeChanges; ++i) {
        const int t = i % 12 + 1;
        // The bool t % 2 == 0 is promoted to int and written as "1" or "0", the same flag the
        // insert records carry.
        records.push_back({QStringLiteral("LumetTime"), QString::number((t + 1) / 2),
                           QString::number(t % 2 == 0), QStringLiteral("1"), QStringLiteral("1"),
                           QStringLiteral("1.5")});
    }
    for (int i = 0; i < kBrightnessChanges; ++i) {
        const int t = i % 12 + 1;
        records.push_back({QStringLiteral("LumetBrightness"), QString::number((t + 1) / 2),
                           QString::number(t % 2 == 0), QStringLiteral("1"), QStringLiteral("0"),
                           QString::number(i % 2 == 0 ? 100 : 0)});
    }
    const char* names[] = {"Trip Point", "Max Current", "Hysteresis", "Turn Off Point"};
    for (int i = 0; i < kSettings; ++i) {
        // i % 6 and i % 4 repeat together every 12 records, so each of the six numbers meets only
        // two names; number 1 gets "Trip Point" and "Hysteresis".
        records.push_back({QStringLiteral("LumetText"), QString::number(i % 6 + 1),
                           QString::fromUtf8(names[i % 4]), QStringLiteral("0"),
                           QString::number(10 + i % 90)});
    }
    // The count is taken before the header goes in, so it is 2200 and leaves out the header line
    // itself.
    const QString count = QString::number(records.size());
    records.insert(records.begin(),
                   Line{QStringLiteral("Lumet"), count, count, QStringLiteral("0"), QStringLiteral("1")});
    return records;
}

double Seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // The folder is reused across runs and removed only on the success path at the end.
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "lighting_document_bench";
    std::filesystem::create_directories(folder);
    const QString source = QString::fromStdString((folder / "source.lumet").string());
    const QString copy = QString::fromStdString((folder / "copy.lumet").string());
    if (!qvtest::SaveLineFile(source, Document())) {
        std::fprintf(stderr, "could not write %s\n", source.toLocal8Bit().constData());
        return 1;
    }

    ScriptedPromptService prompts;
    ScopedPromptService usePrompts(prompts);
    LightingEditorWindow host;
    LumetControl* editor = host.editor;

    const auto openStart = std::chrono::steady_clock::now();
    const bool opened = editor->historyObject()->OpenHistory(source);
    // Pending events are handled before the clock is read, so the open time includes the showing
    // the replay queued.
    QApplication::processEvents();
    const auto openEnd = std::chrono::steady_clock::now();

    // The save-as file prompt is answered before saveStart, keeping that set-up out of the save
    // time.
    prompts.AnswerFile(FileAnswer{copy, 1});
    const auto saveStart = std::chrono::steady_clock::now();
    const bool saved = editor->historyObject()->SaveHistoryAs();
    const auto saveEnd = std::chrono::steady_clock::now();

    // Any message box shown also counts as failure, even when both calls returned true.
    if (!opened || !saved || !prompts.MessageTexts().empty()) {
        std::fprintf(stderr, "the document was not opened and saved (opened %d, saved %d)\n", opened, saved);
        return 1;
    }
    std::printf("lighting document: %d segment records, %d settings records, %d blocks\n",
                kInserts + kTimeChanges + kBrightnessChanges, kSettings, editor->Tracks()->BlockCount());
    std::printf("open (read, replay, show): %.3f s\n", Seconds(openEnd - openStart));
    std::printf("save: %.3f s\n", Seconds(saveEnd - saveStart));
    // Removes both the source and the saved copy.
    std::filesystem::remove_all(folder);
    return 0;
}
