// Opens the largest lighting documents the editor accepts in the real lighting editor (reading,
// replaying and showing them, and deleting what the replay removed), saves each again and reopens
// the copy. Each document is opened in a process of its own, so that its peak memory is its own.
// Then the edits whose cost could grow with the document: leaving a 10,000-segment document for a
// small one, and pasting, undoing and redoing 50 and 100 segments in a 5,000-segment track, both in
// the track as the editor built it and after the document was saved and reopened; opening a small
// document over a 5,000-segment one with the focus in different places, and that document over
// itself; a light colour change on a channel of 5,000 segments; Cut, Copy and Delete of 10,000
// selected segments.
//
// The bzip2 command on the same bytes is the floor of an opening (`bzip2 -d` of the document) and of a
// saving (`bzip2 -9` of its decompressed bytes): each document's open and save are printed as ratios
// to it, timed in the same run, so that a loaded machine weighs on both alike. The documents with
// pictures print the memory the pictures themselves take beside the peak.
//
// Run it from the build's bin folder: QT_QPA_PLATFORM=offscreen bin/lighting_worst_documents_bench
// (optionally followed by the names of the documents and cases to run).

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QTabBar>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "app/history/history.h"
#include "app/lighting_editor/editor/lumet_control.h"
#include "app/lighting_editor/simulator/lumet_simulator_control.h"
#include "app/lighting_editor/tracks/lumet_scrollable_tracks.h"
#include "app/lighting_editor/tracks/lumet_track.h"
#include "app/lighting_editor/tracks/lumet_track_element.h"
#include "bench/lighting_editor_window.h"
#include "tools/testsupport/line_files.h"
#include "tools/testsupport/scripted_prompt_service.h"

namespace {

using Line = std::vector<QString>;
using Lines = std::vector<Line>;

Lines WithHeader(Lines records) {
    const QString count = QString::number(records.size());
    records.insert(records.begin(),
                   Line{QStringLiteral("Lumet"), count, count, QStringLiteral("0"), QStringLiteral("1")});
    return records;
}

Line Segments(const char* prefix, int first, int count) {
    Line line{QString::fromLatin1(prefix), QStringLiteral("1"), QStringLiteral("0")};
    for (int i = 0; i < count; ++i) {
        line.push_back(QString::number(first + i));
        line.push_back(QString::number(i % 101));
        line.push_back(QStringLiteral("1"));
    }
    return line;
}

// 10,000 records of one segment each, appended to one track.
Lines OneSegmentInserts() {
    Lines records;
    for (int i = 1; i <= 10000; ++i) {
        records.push_back(Segments("LumetTrackInsert", i, 1));
    }
    return WithHeader(std::move(records));
}

// The one-segment inserts, then 10,000 changes of channel 1's light colour.
Lines ColourChanges() {
    Lines records = OneSegmentInserts();
    // Red and white in turn.
    const QString colours[2] = {QStringLiteral("FFFFFF"), QStringLiteral("FF")};
    for (int i = 1; i <= 10000; ++i) {
        records.push_back({QStringLiteral("LumetText"), QStringLiteral("1"), QStringLiteral("Light Color"),
                           colours[(i + 1) % 2], colours[i % 2]});
    }
    return WithHeader({records.begin() + 1, records.end()});
}

// The one-segment inserts, then a time change of every segment.
Lines TimeChanges() {
    Lines records = OneSegmentInserts();
    for (int i = 1; i <= 10000; ++i) {
        records.push_back({QStringLiteral("LumetTime"), QStringLiteral("1"), QStringLiteral("0"),
                           QString::number(i), QStringLiteral("1"), QStringLiteral(".5")});
    }
    return WithHeader({records.begin() + 1, records.end()});
}

// One record inserting 10,000 segments.
Lines OneBigInsert() {
    return WithHeader({Segments("LumetTrackInsert", 1, 10000)});
}

// 50,000 times one segment inserted and removed again.
Lines InsertRemovePairs() {
    Lines records;
    for (int i = 0; i < 50000; ++i) {
        records.push_back(Segments("LumetTrackInsert", 1, 1));
        records.push_back(Segments("LumetTrackRemove", 1, 1));
    }
    return WithHeader(std::move(records));
}

// A 4095 x 4095 picture as a user might choose one: a few large areas of colour.
QImage Picture(int variant) {
    QImage image(4095, 4095, QImage::Format_RGB32);
    image.fill(QColor(20 * variant, 90, 160));
    QPainter painter(&image);
    painter.setBrush(QColor(230, 200 - 40 * variant, 40));
    painter.drawEllipse(QPoint(2047, 2047), 1200 + 300 * variant, 900);
    painter.fillRect(200, 3200, 3600, 500, QColor(10, 10, 10));
    return image;
}

// The background as a 4095 x 4095 picture.
Lines OnePicture() {
    return WithHeader(
        {{QStringLiteral("LumetText"), QStringLiteral("0"), QStringLiteral("Sim Background Image"), QString(),
          LumetSimulatorControl::PictureText(Picture(0))}});
}

// The background and two lights, each a 4095 x 4095 picture.
Lines ThreePictures() {
    Lines records;
    records.push_back({QStringLiteral("LumetText"), QStringLiteral("0"),
                       QStringLiteral("Sim Background Image"), QString(),
                       LumetSimulatorControl::PictureText(Picture(0))});
    for (int channel = 1; channel <= 2; ++channel) {
        records.push_back({QStringLiteral("LumetText"), QString::number(channel),
                           QStringLiteral("Sim Light Image"), QString(),
                           LumetSimulatorControl::PictureText(Picture(channel))});
    }
    return WithHeader(std::move(records));
}

// A seeded diamond-square plasma of (2^levels + 1)^2 points, from -1 to 1: gradients at every scale,
// halving roughly in amplitude from one scale to the next, as in a photo of a real scene.
std::vector<float> Plasma(int levels, uint32_t seed) {
    const int n = (1 << levels) + 1;
    std::vector<float> field(static_cast<size_t>(n) * n);
    const auto at = [&](int x, int y) -> float& { return field[static_cast<size_t>(y) * n + x]; };
    std::mt19937 random(seed);
    const auto offset = [&](float amplitude) {
        return amplitude * (static_cast<float>(random()) / 2147483648.0f - 1.0f);
    };
    at(0, 0) = offset(1);
    at(n - 1, 0) = offset(1);
    at(0, n - 1) = offset(1);
    at(n - 1, n - 1) = offset(1);
    float amplitude = 1;
    for (int step = n - 1; step > 1; step /= 2, amplitude *= 0.55f) {
        const int half = step / 2;
        for (int y = half; y < n; y += step) {
            for (int x = half; x < n; x += step) {
                at(x, y) = (at(x - half, y - half) + at(x + half, y - half) + at(x - half, y + half) +
                            at(x + half, y + half)) /
                               4 +
                           offset(amplitude);
            }
        }
        for (int y = 0; y < n; y += half) {
            for (int x = (y / half) % 2 == 0 ? half : 0; x < n; x += step) {
                float sum = 0;
                int count = 0;
                for (const auto& [dx, dy] : {std::pair{-half, 0}, {half, 0}, {0, -half}, {0, half}}) {
                    if (x + dx >= 0 && x + dx < n && y + dy >= 0 && y + dy < n) {
                        sum += at(x + dx, y + dy);
                        ++count;
                    }
                }
                at(x, y) = sum / static_cast<float>(count) + offset(amplitude);
            }
        }
    }
    return field;
}

// A picture like a phone photo: each colour a plasma of its own, stretched over the whole range,
// with a little noise on every pixel, as a camera's sensor leaves it. The same picture every run.
QImage Photo(int width, int height) {
    constexpr int kLevels = 12;  // 4097 points a side, more than any picture the simulator takes
    QImage image(width, height, QImage::Format_RGB32);
    std::vector<uint8_t> channels[3];
    for (int c = 0; c < 3; ++c) {
        const std::vector<float> field = Plasma(kLevels, 17 + static_cast<uint32_t>(c));
        const auto [low, high] = std::minmax_element(field.begin(), field.end());
        channels[c].resize(static_cast<size_t>(width) * height);
        const int n = (1 << kLevels) + 1;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const float v = (field[static_cast<size_t>(y) * n + x] - *low) / (*high - *low);
                channels[c][static_cast<size_t>(y) * width + x] =
                    static_cast<uint8_t>(std::lround(v * 247) + 4);
            }
        }
    }
    std::mt19937 noise(5);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const size_t i = static_cast<size_t>(y) * width + x;
            const uint32_t bits = noise();
            // -4 to 3 on each colour.
            const auto grain = [&](int c) {
                return channels[c][i] + static_cast<int>((bits >> (8 * c)) & 7) - 4;
            };
            row[x] = qRgb(grain(0), grain(1), grain(2));
        }
    }
    return image;
}

// The background as a photo-like picture.
Lines OnePhoto(int width, int height) {
    return WithHeader(
        {{QStringLiteral("LumetText"), QStringLiteral("0"), QStringLiteral("Sim Background Image"), QString(),
          LumetSimulatorControl::PictureText(Photo(width, height))}});
}

struct Document {
    const char* name;
    std::function<Lines()> make;
    // The sizes of the pictures the document shows once opened.
    std::vector<QSize> pictures = {};
};

const std::vector<Document>& Documents() {
    static const std::vector<Document> documents = {
        {"one-segment-inserts", OneSegmentInserts},
        {"one-insert-of-10000", OneBigInsert},
        {"insert-remove-pairs", InsertRemovePairs},
        {"colour-changes", ColourChanges},
        {"time-changes", TimeChanges},
        {"one-picture", OnePicture, {QSize(4095, 4095)}},
        {"three-pictures", ThreePictures, {QSize(4095, 4095), QSize(4095, 4095), QSize(4095, 4095)}},
        {"one-photo", [] { return OnePhoto(4095, 4095); }, {QSize(4095, 4095)}},
        {"phone-photo", [] { return OnePhoto(4032, 3024); }, {QSize(4032, 3024)}},
    };
    return documents;
}

// What a shown picture takes in the editor: its image on the screen (four bytes a pixel) and its
// record's text as the document keeps it (two bytes a character of Base64 of three bytes a pixel and a
// five-byte header).
double PictureMegabytes(const std::vector<QSize>& pictures) {
    double bytes = 0;
    for (const QSize& size : pictures) {
        const double pixels = static_cast<double>(size.width()) * size.height();
        bytes += 4 * pixels + 2 * std::ceil((5 + 3 * pixels) * 4 / 3);
    }
    return bytes / (1024.0 * 1024.0);
}

double Seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// What an edit or an opening leaves to the event loop (repaints, removed widgets) belongs to its cost.
void Settle() {
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

double Timed(const std::function<void()>& step) {
    const auto start = std::chrono::steady_clock::now();
    step();
    Settle();
    return Seconds(std::chrono::steady_clock::now() - start);
}

// The keyboard focus on a segment of channel 1's top track, as after a click on it: the window
// active and the segment's track the current one. Nothing when the track is empty.
void FocusSegment(LumetControl* editor, int32_t position) {
    editor->window()->activateWindow();
    QApplication::processEvents();
    if (position >= 1 && position <= editor->Channel(1, false)->GetTrackCount()) {
        editor->FocusOn(1, false, position);
    }
    QApplication::processEvents();
}

// This process's peak resident memory so far, in MB (0 when the kernel does not say).
double PeakMegabytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:")) {
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
        }
    }
    return 0;
}

// A step's wall-clock and CPU time.
struct Timing {
    double wall = 0;
    double cpu = 0;
};

double CpuSeconds(const struct rusage& usage) {
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The CPU time of this process so far, all its threads.
double OwnCpuSeconds() {
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return CpuSeconds(usage);
}

// What the bzip2 command takes on a document's bytes: decompressing it (`-d`), and compressing those
// bytes again (`-9`), each from a file to a file as an opening and a saving do.
struct Bzip2Floor {
    Timing decompress;
    Timing compress;
    bool sameBytes = false;  // -9 gives the document's bytes back
};

// bzip2 with option, from the file in to the file out; nothing when it fails.
std::optional<Timing> RunBzip2(const char* option, const std::string& in, const std::string& out) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        const int input = open(in.c_str(), O_RDONLY | O_CLOEXEC);
        const int output = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (input < 0 || output < 0 || dup2(input, 0) < 0 || dup2(output, 1) < 0) {
            _exit(127);
        }
        execlp("bzip2", "bzip2", option, "-c", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    wait4(child, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return std::nullopt;
    }
    return Timing{Seconds(std::chrono::steady_clock::now() - start), CpuSeconds(usage)};
}

std::string FileBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::optional<Bzip2Floor> MeasureBzip2(const std::string& document) {
    const std::string raw = document + ".raw";
    const std::string again = document + ".again.bz2";
    const std::optional<Timing> decompress = RunBzip2("-d", document, raw);
    const std::optional<Timing> compress = decompress ? RunBzip2("-9", raw, again) : std::nullopt;
    std::optional<Bzip2Floor> floor;
    if (compress) {
        floor = Bzip2Floor{*decompress, *compress, FileBytes(again) == FileBytes(document)};
    }
    std::filesystem::remove(raw);
    std::filesystem::remove(again);
    return floor;
}

// "2.345 s (CPU 2.301 s), 1.04 x bzip2 -d (CPU 1.03 x)"
std::string Against(const Timing& own, const Timing& floor, const char* command) {
    char text[160];
    std::snprintf(text, sizeof text, "%.3f s (CPU %.3f s), %.2f x %s (CPU %.2f x)", own.wall, own.cpu,
                  own.wall / floor.wall, command, own.cpu / floor.cpu);
    return text;
}

// Opens the file, saves it as a copy and opens the copy, in this process; prints the three times,
// the first two against the bzip2 command's on the same bytes.
int OpenSaveReopen(const QString& source, const Bzip2Floor& floor) {
    const QString copy = source + QStringLiteral(".copy.lumet");
    ScriptedPromptService prompts;
    ScopedPromptService usePrompts(prompts);
    LightingEditorWindow host;
    LumetControl* editor = host.editor;

    const auto openStart = std::chrono::steady_clock::now();
    const double openCpuStart = OwnCpuSeconds();
    const bool opened = editor->historyObject()->OpenHistory(source);
    Settle();
    const auto openEnd = std::chrono::steady_clock::now();
    const double openCpuEnd = OwnCpuSeconds();
    const double openPeak = PeakMegabytes();
    prompts.AnswerFile(FileAnswer{copy, 1});
    const bool saved = opened && editor->historyObject()->SaveHistoryAs();
    const auto saveEnd = std::chrono::steady_clock::now();
    const double saveCpuEnd = OwnCpuSeconds();
    const double savePeak = PeakMegabytes();
    // The document is left as a user leaves it, with a segment in the focus (not timed).
    FocusSegment(editor, 1);
    const auto reopenStart = std::chrono::steady_clock::now();
    const bool reopened = saved && editor->historyObject()->OpenHistory(copy);
    Settle();
    const auto reopenEnd = std::chrono::steady_clock::now();
    std::filesystem::remove(copy.toStdString());
    if (!opened || !saved || !reopened || !prompts.MessageTexts().empty()) {
        std::printf("  not opened, saved and reopened (opened %d, saved %d, reopened %d)\n", opened, saved,
                    reopened);
        for (const QString& text : prompts.MessageTexts()) {
            std::printf("  message: %s\n", text.toLocal8Bit().constData());
        }
        return 1;
    }
    const Timing open{Seconds(openEnd - openStart), openCpuEnd - openCpuStart};
    const Timing save{Seconds(saveEnd - openEnd), saveCpuEnd - openCpuEnd};
    std::printf(
        "  %d blocks; reopen %.3f s; peak memory after the first open %.0f MB, after the save %.0f MB\n",
        editor->Tracks()->BlockCount(), Seconds(reopenEnd - reopenStart), openPeak, savePeak);
    std::printf("  open %s\n  save %s\n", Against(open, floor.decompress, "bzip2 -d").c_str(),
                Against(save, floor.compress, "bzip2 -9").c_str());
    std::fflush(stdout);
    return 0;
}

// A small document: ten segments on channel 1's top track.
Lines SmallDocument() {
    return WithHeader({Segments("LumetTrackInsert", 1, 10)});
}

bool Write(const QString& path, const Lines& lines) {
    if (!qvtest::SaveLineFile(path, lines)) {
        std::printf("  could not write %s\n", path.toLocal8Bit().constData());
        return false;
    }
    return true;
}

bool Failed(const ScriptedPromptService& prompts) {
    for (const QString& text : prompts.MessageTexts()) {
        std::printf("  message: %s\n", text.toLocal8Bit().constData());
    }
    return !prompts.MessageTexts().empty();
}

// Opening a small document over a small one, and over a 10,000-segment one; a new document over one.
int Leaving(const QString& folder) {
    const QString small = folder + QStringLiteral("/small.lumet");
    const QString big = folder + QStringLiteral("/big.lumet");
    if (!Write(small, SmallDocument()) || !Write(big, OneBigInsert())) {
        return 1;
    }
    ScriptedPromptService prompts;
    ScopedPromptService usePrompts(prompts);
    LightingEditorWindow host;
    History* history = host.editor->historyObject();
    bool ok = history->OpenHistory(small);
    Settle();
    FocusSegment(host.editor, 1);
    const double overSmall = Timed([&] { ok = ok && history->OpenHistory(small); });
    ok = ok && history->OpenHistory(big);
    Settle();
    FocusSegment(host.editor, 1);
    const double overBig = Timed([&] { ok = ok && history->OpenHistory(small); });
    ok = ok && history->OpenHistory(big);
    Settle();
    FocusSegment(host.editor, 1);
    const double newOverBig = Timed([&] { history->NewHistory(); });
    if (!ok || Failed(prompts)) {
        std::printf("  not opened\n");
        return 1;
    }
    std::printf(
        "  small document opened over a small one %.3f s, over 10,000 segments %.3f s; "
        "a new document over 10,000 segments %.3f s\n",
        overSmall, overBig, newOverBig);
    return 0;
}

// Selects the first count segments of the track and copies them.
void CopyFirst(LumetControl* editor, LumetTrack* track, int count) {
    track->SetSelectedIndex(1);
    for (int i = 2; i <= count; ++i) {
        track->GetTrack(i)->SetSelected(true);
    }
    editor->Clipboard_Copy();
}

// Pastes of 50 and 100 segments into the middle of channel 1's top track, with the focus on the
// segment pasted before, each undone and redone; then ten pastes of 100, ten undos and ten redos.
bool PasteUndoRedo(LumetControl* editor, const char* label) {
    History* history = editor->historyObject();
    LumetTrack* track = editor->Channel(1, false);
    const int32_t before = track->GetTrackCount();
    const int32_t middle = before / 2;
    std::printf("  %s, %d segments:\n", label, before);
    for (const int count : {50, 100}) {
        CopyFirst(editor, track, count);
        FocusSegment(editor, middle);
        double paste = 0, undo = 0, redo = 0;
        for (int round = 0; round < 3; ++round) {
            paste = std::max(paste, Timed([&] { editor->Clipboard_Paste(1, middle); }));
            undo = std::max(undo, Timed([&] { history->Undo(); }));
            redo = std::max(redo, Timed([&] { history->Redo(); }));
            history->Undo();
            Settle();
        }
        std::printf("    %d segments: paste %.3f s, undo %.3f s, redo %.3f s (slowest of 3)\n", count, paste,
                    undo, redo);
    }
    CopyFirst(editor, track, 100);
    FocusSegment(editor, middle);
    const double pastes = Timed([&] {
        for (int i = 0; i < 10; ++i) {
            editor->Clipboard_Paste(1, middle);
        }
    });
    const double undos = Timed([&] {
        for (int i = 0; i < 10; ++i) {
            history->Undo();
        }
    });
    const double redos = Timed([&] {
        for (int i = 0; i < 10; ++i) {
            history->Redo();
        }
    });
    for (int i = 0; i < 10; ++i) {
        history->Undo();
    }
    Settle();
    std::printf("    ten pastes of 100 %.3f s, ten undos %.3f s, ten redos %.3f s\n", pastes, undos, redos);
    return track->GetTrackCount() == before;
}

// A 5,000-segment track built in the editor (100 segments added, copied and pasted 49 times at the
// end), then the same document saved and reopened.
int Pastes(const QString& folder) {
    const QString copy = folder + QStringLiteral("/pasted.lumet");
    ScriptedPromptService prompts;
    ScopedPromptService usePrompts(prompts);
    LightingEditorWindow host;
    LumetControl* editor = host.editor;
    LumetTrack* track = editor->Channel(1, false);
    const double built = Timed([&] {
        for (int i = 0; i < 100; ++i) {
            editor->AddSegment(true);
        }
        CopyFirst(editor, track, 100);
        for (int i = 0; i < 49; ++i) {
            editor->Clipboard_Paste(1, track->GetTrackCount() + 1);
        }
    });
    std::printf("  built %d segments in %.3f s\n", track->GetTrackCount(), built);
    std::fflush(stdout);
    bool ok = track->GetTrackCount() == 5000 && PasteUndoRedo(editor, "as built");
    prompts.AnswerFile(FileAnswer{copy, 1});
    ok = ok && editor->historyObject()->SaveHistoryAs();
    const double reopen = Timed([&] { ok = ok && editor->historyObject()->OpenHistory(copy); });
    std::printf("  saved and reopened in %.3f s\n", reopen);
    std::fflush(stdout);
    ok = ok && track->GetTrackCount() == 5000 && PasteUndoRedo(editor, "reopened");
    if (!ok || Failed(prompts)) {
        std::printf("  not done\n");
        return 1;
    }
    return 0;
}

// Channel 1's top track of count segments of 1 s, through one record.
Lines SegmentDocument(int count) {
    return WithHeader({Segments("LumetTrackInsert", 1, count)});
}

// Opens path in the editor, which fits the document to the view; zoomed in, the segments are at
// the default zoom, as for a user working on one of them.
bool Open(LumetControl* editor, const QString& path, bool zoomedIn) {
    const bool opened = editor->historyObject()->OpenHistory(path);
    if (zoomedIn) {
        editor->Tracks()->ZoomToDefault();
    }
    Settle();
    return opened;
}

// What each of the cases below runs in: scripted prompts and the editor's window.
struct CaseEditor {
    ScriptedPromptService prompts;
    ScopedPromptService usePrompts{prompts};
    LightingEditorWindow host;
    LumetControl* editor = host.editor;
    History* history = editor->historyObject();
};

// Where the focus is before a 5,000-segment document is left: the segment the costs were met with.
constexpr int32_t kFocusedSegment = 3375;

// The focus in the segment's time box, as after a click on it.
void FocusTimeBox(LumetControl* editor, int32_t position) {
    FocusSegment(editor, position);
    editor->Channel(1, false)->GetTrack(position)->TimeBox()->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
}

// A small document opened over a 5,000-segment one with the focus nowhere, on segment 3,375 as the
// document opened and zoomed in, in its time box, and in the box after a time typed there was
// recorded, undone and redone.
int OpenOver5000(const QString& folder) {
    const QString small = folder + QStringLiteral("/small.lumet");
    const QString big = folder + QStringLiteral("/5000.lumet");
    if (!Write(small, SmallDocument()) || !Write(big, SegmentDocument(5000))) {
        return 1;
    }
    CaseEditor bench;
    ScriptedPromptService& prompts = bench.prompts;
    LumetControl* editor = bench.editor;
    History* history = bench.history;
    const struct {
        const char* label;
        bool zoomedIn;
        bool edited;
        std::function<void()> focus;
    } variants[] = {
        {"no focus", false, false, [] {}},
        {"focus on segment 3,375", false, false, [&] { FocusSegment(editor, kFocusedSegment); }},
        {"focus on segment 3,375, zoomed in", true, false, [&] { FocusSegment(editor, kFocusedSegment); }},
        {"focus in its time box, zoomed in", true, false, [&] { FocusTimeBox(editor, kFocusedSegment); }},
        {"after a time edit there, undone and redone, zoomed in", true, true,
         [&] {
             FocusTimeBox(editor, kFocusedSegment);
             editor->Channel(1, false)->GetTrack(kFocusedSegment)->TimeBox()->setText(QStringLiteral("2"));
             history->CommitEdits();
             history->Undo();
             history->Redo();
             Settle();
             // The question whether to save the change.
             prompts.AnswerMessage(QMessageBox::No);
         }},
    };
    bool ok = true;
    for (const auto& variant : variants) {
        ok = ok && Open(editor, big, variant.zoomedIn);
        variant.focus();
        const double open = Timed([&] { ok = ok && history->OpenHistory(small); });
        // The one question is the save question answered.
        if (variant.edited) {
            ok = ok && prompts.MessageTexts().size() == 1;
            prompts.Clear();
        }
        std::printf("  %s: %.3f s\n", variant.label, open);
        std::fflush(stdout);
    }
    if (!ok || Failed(prompts)) {
        std::printf("  not opened\n");
        return 1;
    }
    return 0;
}

// A 5,000-segment document opened over itself with the focus on segment 3,375.
int Reopen5000(const QString& folder) {
    const QString big = folder + QStringLiteral("/5000.lumet");
    if (!Write(big, SegmentDocument(5000))) {
        return 1;
    }
    CaseEditor bench;
    bool ok = Open(bench.editor, big, false);
    FocusSegment(bench.editor, kFocusedSegment);
    const double reopen = Timed([&] { ok = ok && bench.history->OpenHistory(big); });
    if (!ok || Failed(bench.prompts) || bench.editor->Channel(1, false)->GetTrackCount() != 5000) {
        std::printf("  not reopened\n");
        return 1;
    }
    std::printf("  reopened with the focus on segment 3,375: %.3f s\n", reopen);
    return 0;
}

// One change of channel 1's light colour with no segments, then in a document of 10,000: 5,000 in
// channel 1's top track and 5,000 in channel 2's, on the "Channel 1" tab and on "All Channels".
int LightColour(const QString& folder) {
    const QString big = folder + QStringLiteral("/two-channels.lumet");
    if (!Write(big, WithHeader({Segments("LumetTrackInsert", 1, 5000), [] {
                                    Line line = Segments("LumetTrackInsert", 1, 5000);
                                    line[0] = QStringLiteral("LumetTrackInsert");
                                    line[1] = QStringLiteral("2");
                                    return line;
                                }()}))) {
        return 1;
    }
    CaseEditor bench;
    ScriptedPromptService& prompts = bench.prompts;
    LumetControl* editor = bench.editor;
    History* history = bench.history;
    const QString name = QStringLiteral("Light Color");
    const auto change = [&] {
        const QString now = editor->data(1, name);
        const QString other = now == QStringLiteral("FF") ? QStringLiteral("FFFFFF") : QStringLiteral("FF");
        return Timed([&] { history->Record(editor->MakeTextChange(1, name, other)); });
    };
    const auto slowest = [&] {
        double most = 0;
        for (int i = 0; i < 3; ++i) {
            most = std::max(most, change());
        }
        return most;
    };
    const double none = slowest();
    prompts.AnswerMessage(QMessageBox::No);  // the question whether to save the changes
    bool ok = Open(editor, big, false);
    ok = ok && prompts.MessageTexts().size() == 1;
    prompts.Clear();
    FocusSegment(editor, 1);
    const double channel = slowest();
    editor->TabStrip1()->setCurrentIndex(6);
    Settle();
    const double all = slowest();
    if (!ok || Failed(prompts)) {
        std::printf("  not done\n");
        return 1;
    }
    std::printf(
        "  a Light Color change with no segments %.3f s; with 5,000 in the channel and 10,000 in all %.3f s, "
        "on \"All Channels\" %.3f s (slowest of 3)\n",
        none, channel, all);
    return 0;
}

// Selects every segment of the track, the first one current and in the focus.
void SelectAll(LumetControl* editor, LumetTrack* track) {
    FocusSegment(editor, 1);
    CopyFirst(editor, track, track->GetTrackCount());
}

// Copy, Delete and Cut of all 10,000 segments of a track as the document opened, the deletion
// undone, and the paste of them into the emptied track for comparison.
int CutCopyDelete(const QString& folder) {
    const QString big = folder + QStringLiteral("/10000.lumet");
    if (!Write(big, SegmentDocument(10000))) {
        return 1;
    }
    CaseEditor bench;
    ScriptedPromptService& prompts = bench.prompts;
    LumetControl* editor = bench.editor;
    History* history = bench.history;
    LumetTrack* track = editor->Channel(1, false);
    bool ok = Open(editor, big, false);
    SelectAll(editor, track);
    const double copy = Timed([&] { editor->Clipboard_Copy(); });
    const double remove = Timed([&] { editor->Clipboard_Delete(); });
    ok = ok && track->GetTrackCount() == 0;
    history->Undo();
    Settle();
    SelectAll(editor, track);
    const double cut = Timed([&] { editor->Clipboard_Cut(); });
    ok = ok && track->GetTrackCount() == 0;
    const double paste = Timed([&] { editor->Clipboard_Paste(1, 1); });
    ok = ok && track->GetTrackCount() == 10000;
    if (!ok || Failed(prompts)) {
        std::printf("  not done\n");
        return 1;
    }
    std::printf("  10,000 selected segments: copy %.3f s, delete %.3f s, cut %.3f s; paste of them %.3f s\n",
                copy, remove, cut, paste);
    return 0;
}

struct Case {
    const char* name;
    std::function<int(const QString& folder)> run;
};

const std::vector<Case>& Cases() {
    static const std::vector<Case> cases = {
        {"leaving", Leaving},
        {"pastes", Pastes},
        {"open-over-5000", OpenOver5000},
        {"reopen-5000", Reopen5000},
        {"light-colour", LightColour},
        {"cut-copy-delete", CutCopyDelete},
    };
    return cases;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 7 && std::strcmp(argv[1], "--open") == 0) {
        const Bzip2Floor floor{{std::atof(argv[3]), std::atof(argv[4])},
                               {std::atof(argv[5]), std::atof(argv[6])}};
        int one = 1;
        QApplication app(one, argv);
        return OpenSaveReopen(QString::fromLocal8Bit(argv[2]), floor);
    }
    if (argc == 4 && std::strcmp(argv[1], "--case") == 0) {
        QApplication app(argc, argv);
        for (const Case& c : Cases()) {
            if (std::strcmp(argv[2], c.name) == 0) {
                return c.run(QString::fromLocal8Bit(argv[3]));
            }
        }
        return 1;
    }
    const auto wanted = [&](const char* name) {
        bool named = argc == 1;
        for (int i = 1; i < argc; ++i) {
            named = named || std::strcmp(argv[i], name) == 0;
        }
        return named;
    };
    std::vector<const Document*> chosen;
    for (const Document& document : Documents()) {
        if (wanted(document.name)) {
            chosen.push_back(&document);
        }
    }
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("lighting_worst_documents_bench." + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    int failures = 0;
    for (const Document* document : chosen) {
        const std::string path = (folder / (std::string(document->name) + ".lumet")).string();
        {
            // The documents are made in a process of their own too, so the opening one holds
            // nothing of them.
            const pid_t maker = fork();
            if (maker == 0) {
                int one = 1;
                QApplication app(one, argv);
                _exit(qvtest::SaveLineFile(QString::fromStdString(path), document->make()) ? 0 : 1);
            }
            int status = 0;
            waitpid(maker, &status, 0);
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
                std::printf("%s: could not write %s\n", document->name, path.c_str());
                ++failures;
                continue;
            }
        }
        std::printf("%s (%jd bytes):\n", document->name,
                    static_cast<intmax_t>(std::filesystem::file_size(path)));
        std::fflush(stdout);
        const std::optional<Bzip2Floor> floor = MeasureBzip2(path);
        if (!floor) {
            std::printf("  the bzip2 command failed on it\n");
            ++failures;
            continue;
        }
        std::printf("  bzip2 -d %.3f s (CPU %.3f s), bzip2 -9 %.3f s (CPU %.3f s)%s\n",
                    floor->decompress.wall, floor->decompress.cpu, floor->compress.wall, floor->compress.cpu,
                    floor->sameBytes ? "" : "; bzip2 -9 does not give the document's bytes");
        std::fflush(stdout);
        const std::string figures[4] = {
            std::to_string(floor->decompress.wall), std::to_string(floor->decompress.cpu),
            std::to_string(floor->compress.wall), std::to_string(floor->compress.cpu)};
        const pid_t child = fork();
        if (child == 0) {
            execl("/proc/self/exe", argv[0], "--open", path.c_str(), figures[0].c_str(), figures[1].c_str(),
                  figures[2].c_str(), figures[3].c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        struct rusage usage {};
        wait4(child, &status, 0, &usage);
        std::printf("  peak memory %.0f MB", static_cast<double>(usage.ru_maxrss) / 1024.0);
        if (!document->pictures.empty()) {
            std::printf(" (the pictures take %.0f MB)", PictureMegabytes(document->pictures));
        }
        std::printf("\n");
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            ++failures;
        }
    }
    for (const Case& c : Cases()) {
        if (!wanted(c.name)) {
            continue;
        }
        std::printf("%s:\n", c.name);
        std::fflush(stdout);
        const pid_t child = fork();
        if (child == 0) {
            execl("/proc/self/exe", argv[0], "--case", c.name, folder.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            ++failures;
        }
    }
    std::filesystem::remove_all(folder);
    return failures == 0 ? 0 : 1;
}
