// Saves and loads a large line store (about 10 MB of line bytes) through libQVLib.so and compares the
// times with the bzip2 command compressing and decompressing the same bytes. Run by hand; prints its
// figures.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "app/qvlib/qvlib.h"
#include "platform/strings/bstr.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kRuns = 5;
constexpr uintmax_t kTargetBytes = 10u << 20;

// Document-like lines: a record name, a few numbers, now and then text beyond one byte per unit.
void FillWriteStore(uintmax_t targetBytes) {
    // A fixed seed, so every run builds the same lines and the timings compare like with like.
    std::mt19937 random(4711);
    std::uniform_int_distribution<int> number(0, 250000);
    const char16_t* names[] = {u"Segment", u"Track", u"Channel", u"PwmSample", u"Colour"};
    QVLib::SerWriteClear();
    uintmax_t bytes = 0;
    // Stops once the estimated byte count reaches targetBytes; this estimate is not the size of
    // any file written.
    for (int line = 0; bytes < targetBytes; ++line) {
        QVLib::SerLineClear();
        std::vector<std::u16string> arguments{names[line % 5]};
        for (int i = 0; i < 6; ++i) {
            arguments.push_back(qvstr::WidenString(std::to_string(number(random))));
        }
        // Every sixteenth line (0, 16, 32, …) gets a text argument; its en dash lies above 0xFF,
        // so the whole argument is counted at two bytes per unit.
        if (line % 16 == 0) {
            arguments.push_back(u"Licht \u00FCber B\u00FChne \u2013 Szene " +
                                qvstr::WidenString(std::to_string(line)));
        }
        uintmax_t body = 0;
        for (size_t i = 0; i < arguments.size(); ++i) {
            qvstr::OwnedBstr argument(arguments[i]);
            QVLib::SerLineArgSet(static_cast<int32_t>(i), argument.address());
            const bool wide =
                std::any_of(arguments[i].begin(), arguments[i].end(), [](char16_t c) { return c > 0xFF; });
            // Each argument counts two bytes plus one byte per unit, or two per unit when any unit
            // exceeds 0xFF; "Segment" counts 2 + 7 = 9.
            body += 2 + arguments[i].size() * (wide ? 2 : 1);
        }
        QVLib::SerWriteAddLine();
        // One byte more for a body of up to 254 bytes, five beyond that. Example: "Segment" (9)
        // plus six six-digit numbers (6 × 8 = 48) gives a body of 57, so 58 bytes.
        bytes += body + (body <= 254 ? 1 : 5);
    }
}

double Seconds(const std::function<void()>& run) {
    const auto start = Clock::now();
    run();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The best of kRuns runs of each, in seconds. The two alternate so that a busy machine slows both
// alike.
std::pair<double, double> BestOfBoth(const std::function<void()>& ours, const std::function<void()>& theirs) {
    // Starts huge so the first run always becomes the best.
    double bestOurs = 1e300, bestTheirs = 1e300;
    for (int i = 0; i < kRuns; ++i) {
        bestOurs = std::min(bestOurs, Seconds(ours));
        bestTheirs = std::min(bestTheirs, Seconds(theirs));
    }
    return {bestOurs, bestTheirs};
}

// Any nonzero status ends the whole program with exit code 1, even in the middle of a timed run.
void Shell(const std::string& command) {
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "failed: %s\n", command.c_str());
        std::exit(1);
    }
}

// Single quotes make the shell take the path as one word.
std::string Quoted(const fs::path& path) {
    return "'" + path.string() + "'";
}

}  // namespace

int main() {
    // mkdtemp rewrites the XXXXXX in place, so the name must be a writable array.
    char folderName[] = "/tmp/qv-linefile-bench-XXXXXX";
    if (!mkdtemp(folderName)) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path folder = folderName;
    const fs::path ours = folder / "store.Wyndle";
    const fs::path plain = folder / "store.plain";
    const fs::path theirs = folder / "store.bz2";

    FillWriteStore(kTargetBytes);
    // This first save runs untimed; the bzip2 command then decompresses it into the plain file
    // that both sides compress.
    if (QVLib::SerWriteSave(ours.c_str()) != 0) {
        std::fprintf(stderr, "the first save failed\n");
        return 1;
    }
    Shell("bzip2 -dc < " + Quoted(ours) + " > " + Quoted(plain));

    // OR-ed over every timed save and load, so a failure in any run is caught after timing.
    int32_t status = 0;
    const auto [save, compress] =
        BestOfBoth([&] { status |= QVLib::SerWriteSave(ours.c_str()); },
                   [&] { Shell("bzip2 -9 -c < " + Quoted(plain) + " > " + Quoted(theirs)); });
    const auto [load, decompress] =
        BestOfBoth([&] { status |= QVLib::SerReadLoad(ours.c_str()); },
                   [&] { Shell("bzip2 -dc < " + Quoted(theirs) + " > /dev/null"); });
    const int32_t lines = QVLib::SerReadLineCount();
    if (status != 0) {
        std::fprintf(stderr, "a save or load failed\n");
        return 1;
    }

    // Speeds for all four steps use the plain file's size, the uncompressed line bytes.
    const double megabytes = static_cast<double>(fs::file_size(plain)) / (1 << 20);
    std::printf("line store: %d lines, %.2f MB of line bytes, %.2f MB compressed (bzip2 command: %.2f MB)\n",
                lines, megabytes, static_cast<double>(fs::file_size(ours)) / (1 << 20),
                static_cast<double>(fs::file_size(theirs)) / (1 << 20));
    std::printf("best of %d runs      seconds    MB/s   vs bzip2\n", kRuns);
    // The last column is our time over bzip2's; 0.8 s against 1.6 s prints 0.50x, meaning twice as
    // fast.
    std::printf("SerWriteSave        %8.3f %7.2f   %6.2fx\n", save, megabytes / save, save / compress);
    std::printf("bzip2 -9 -c         %8.3f %7.2f\n", compress, megabytes / compress);
    std::printf("SerReadLoad         %8.3f %7.2f   %6.2fx\n", load, megabytes / load, load / decompress);
    std::printf("bzip2 -dc           %8.3f %7.2f\n", decompress, megabytes / decompress);
    std::printf("save ratio %.2f, load ratio %.2f (our time over the bzip2 command's)\n", save / compress,
                load / decompress);

    fs::remove_all(folder);
    return 0;
}
