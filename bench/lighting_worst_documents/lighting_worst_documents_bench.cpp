// Opens the largest lighting documents the editor accepts in the real lighting editor (reading,
// replaying and showing them, and deleting what the replay removed), saves each again and reopens
// the copy. Each document is opened in a process of its own, so that its peak memory is its own.
//
// Run it from the build's bin folder: QT_QPA_PLATFORM=offscreen bin/lighting_worst_documents_bench
// (optionally followed by the names of the documents to open).

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/history/history.h"
#include "app/lighting_editor/editor/lumet_control.h"
#include "app/lighting_editor/simulator/lumet_simulator_control.h"
#include "app/lighting_editor/tracks/lumet_scrollable_tracks.h"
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

struct Document {
    const char* name;
    std::function<Lines()> make;
};

const std::vector<Document>& Documents() {
    static const std::vector<Document> documents = {
        {"one-segment-inserts", OneSegmentInserts}, {"one-insert-of-10000", OneBigInsert},
        {"insert-remove-pairs", InsertRemovePairs}, {"one-picture", OnePicture},
        {"three-pictures", ThreePictures},
    };
    return documents;
}

double Seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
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

// Opens the file, saves it as a copy and opens the copy, in this process; prints the three times.
int OpenSaveReopen(const QString& source) {
    const QString copy = source + QStringLiteral(".copy.lumet");
    ScriptedPromptService prompts;
    ScopedPromptService usePrompts(prompts);
    LightingEditorWindow host;
    LumetControl* editor = host.editor;

    // What the opening leaves to the event loop (removed widgets among it) belongs to its cost.
    const auto settle = [] {
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    const auto openStart = std::chrono::steady_clock::now();
    const bool opened = editor->historyObject()->OpenHistory(source);
    settle();
    const auto openEnd = std::chrono::steady_clock::now();
    const double openPeak = PeakMegabytes();
    prompts.AnswerFile(FileAnswer{copy, 1});
    const bool saved = opened && editor->historyObject()->SaveHistoryAs();
    const auto saveEnd = std::chrono::steady_clock::now();
    const bool reopened = saved && editor->historyObject()->OpenHistory(copy);
    settle();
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
    std::printf(
        "  %d blocks; open %.3f s, save %.3f s, reopen %.3f s; peak memory after the first open %.0f MB\n",
        editor->Tracks()->BlockCount(), Seconds(openEnd - openStart), Seconds(saveEnd - openEnd),
        Seconds(reopenEnd - saveEnd), openPeak);
    std::fflush(stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--open") == 0) {
        QApplication app(argc, argv);
        return OpenSaveReopen(QString::fromLocal8Bit(argv[2]));
    }
    std::vector<const Document*> chosen;
    for (const Document& document : Documents()) {
        bool wanted = argc == 1;
        for (int i = 1; i < argc; ++i) {
            wanted = wanted || std::strcmp(argv[i], document.name) == 0;
        }
        if (wanted) {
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
        const pid_t child = fork();
        if (child == 0) {
            execl("/proc/self/exe", argv[0], "--open", path.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        struct rusage usage {};
        wait4(child, &status, 0, &usage);
        std::printf("  peak memory %.0f MB\n", static_cast<double>(usage.ru_maxrss) / 1024.0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            ++failures;
        }
    }
    std::filesystem::remove_all(folder);
    return failures == 0 ? 0 : 1;
}
