// The line-file family through the real libQVLib.so, with files checked and made by the real bzip2
// tool. Loads that could run away and saves as another user run in child processes.

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bzlib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "app/qvlib/qvlib.h"
#include "library/linefile/tests/child_guard.h"
#include "tools/testsupport/test_support.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using Line = std::vector<std::u16string>;
using Lines = std::vector<Line>;
using linefiletest::ChildEnd;
using linefiletest::ChildRun;
using linefiletest::RunInChild;

Bytes ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The bzip2 tool's output for a command reading the file at path.
Bytes RunBzip2(const std::string& options, const fs::path& path) {
    const std::string command = "bzip2 " + options + " < '" + path.string() + "'";
    FILE* pipe = popen(command.c_str(), "r");
    EXPECT_NE(pipe, nullptr);
    Bytes out;
    if (!pipe) {
        return out;
    }
    uint8_t chunk[4096];
    for (size_t n; (n = fread(chunk, 1, sizeof chunk, pipe)) > 0;) {
        out.insert(out.end(), chunk, chunk + n);
    }
    EXPECT_EQ(pclose(pipe), 0) << command;
    return out;
}

Bytes Decompress(const fs::path& path) {
    return RunBzip2("-dc", path);
}

// A line file holding exactly these bytes, compressed by the bzip2 tool.
void WriteLineData(const fs::path& path, const Bytes& data) {
    const fs::path plain = path.string() + ".plain";
    WriteFile(plain, data);
    WriteFile(path, RunBzip2("-9c", plain));
    fs::remove(plain);
}

// A line file whose line bytes fill writes to the stream it is given, compressed by the bzip2 tool as
// they come (for data too large to hold).
void WriteLineStream(const fs::path& path, const std::function<void(FILE*)>& fill) {
    const std::string command = "bzip2 -9c > '" + path.string() + "'";
    FILE* pipe = popen(command.c_str(), "w");
    ASSERT_NE(pipe, nullptr);
    fill(pipe);
    ASSERT_EQ(pclose(pipe), 0) << command;
}

void WriteZeros(FILE* out, size_t count) {
    static const std::vector<char> zeros(1 << 20);
    for (size_t n; count > 0; count -= n) {
        n = std::min(count, zeros.size());
        fwrite(zeros.data(), 1, n, out);
    }
}

void WriteLongForm(FILE* out, uint32_t length) {
    const uint8_t form[] = {0xFF, static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8),
                            static_cast<uint8_t>(length >> 16), static_cast<uint8_t>(length >> 24)};
    fwrite(form, 1, sizeof form, out);
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

Bytes Repeat(uint8_t byte, size_t count) {
    return Bytes(count, byte);
}

void SetArg(int32_t index, const std::u16string& units) {
    qvstr::OwnedBstr argument(units);
    QVLib::SerLineArgSet(index, argument.address());
}

void FillWriteStore(const Lines& lines) {
    QVLib::SerWriteClear();
    for (const auto& line : lines) {
        QVLib::SerLineClear();
        for (size_t i = 0; i < line.size(); ++i) {
            SetArg(static_cast<int32_t>(i), line[i]);
        }
        QVLib::SerWriteAddLine();
    }
}

Line CurrentLine() {
    Line line;
    for (int32_t i = 0; i < QVLib::SerLineArgCount(); ++i) {
        qvstr::OwnedBstr argument;
        QVLib::SerLineArgGet(i, argument.address());
        line.push_back(argument.units());
    }
    return line;
}

Lines ReadStore() {
    Lines lines;
    for (int32_t i = 0; i < QVLib::SerReadLineCount(); ++i) {
        QVLib::SerReadLineGet(i);
        lines.push_back(CurrentLine());
    }
    return lines;
}

// Loads a small good file so that a failing load can be seen to leave the read store alone.
const Lines kGoodLines = {{u"History", u"2", u"1"}, {u"Record", u"\u2603"}};

void LoadGoodFile(const fs::path& folder) {
    FillWriteStore(kGoodLines);
    const fs::path path = folder / "good.Wyndle";
    ASSERT_EQ(QVLib::SerWriteSave(path.c_str()), 0);
    ASSERT_EQ(QVLib::SerReadLoad(path.c_str()), 0);
    ASSERT_EQ(ReadStore(), kGoodLines);
}

std::vector<std::string> FolderEntries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Loads path in a child process after the good file was loaded. The exit code is the load's status,
// plus 16 when the read store then is not as expected: lines lines after a load, else the good file's.
ChildRun LoadInChild(const fs::path& path, int32_t lines = 0) {
    return RunInChild([&] {
        const int32_t status = QVLib::SerReadLoad(path.c_str());
        const bool expected = status == 0 ? QVLib::SerReadLineCount() == lines : ReadStore() == kGoodLines;
        return status + (expected ? 0 : 16);
    });
}

struct LayoutCase {
    const char* name;
    Lines lines;
    Bytes data;
};

TEST(LineFile, SavedFilesHoldExactlyTheLineBytes) {
    const std::u16string a254(254, u'a');
    const std::u16string a255(255, u'a');
    const LayoutCase cases[] = {
        {"Marker and Nothing",
         {{u"Marker", u"Nothing"}},
         {0x11, 0x06, 0x00, 'M', 'a', 'r', 'k', 'e', 'r', 0x07, 0x00, 'N', 'o', 't', 'h', 'i', 'n', 'g'}},
        {"no arguments", {{}}, {0x00}},
        {"one empty argument", {{u""}}, {0x02, 0x00, 0x00}},
        {"one unit above 255 makes the argument two-byte",
         {{u"\u0100A"}},
         {0x06, 0x02, 0x01, 0x01, 0x00, 0x00, 0x41}},
        {"255 itself stays one byte", {{u"\u00FF"}}, {0x03, 0x01, 0x00, 0xFF}},
        {"code unit 0", {{std::u16string{u'A', 0, u'B'}}}, {0x05, 0x03, 0x00, 0x41, 0x00, 0x42}},
        {"count 254 is one byte",
         {{a254}},
         Concat({{0xFF, 0x00, 0x01, 0x00, 0x00, 0xFE, 0x00}, Repeat('a', 254)})},
        {"count 255 takes the long form",
         {{a255}},
         Concat({{0xFF, 0x05, 0x01, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00}, Repeat('a', 255)})},
        {"lines follow each other",
         {{u"x"}, {}, {u"", u"y"}},
         {0x03, 0x01, 0x00, 'x', 0x00, 0x05, 0x00, 0x00, 0x01, 0x00, 'y'}},
        {"an empty store", {}, {}},
    };
    qvtest::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FillWriteStore(c.lines);
        const fs::path path = dir.path() / "case.Wyndle";
        ASSERT_EQ(QVLib::SerWriteSave(path.c_str()), 0);
        EXPECT_EQ(Decompress(path), c.data);
        // Saving leaves the write store as it was: a second save gives the same file.
        const fs::path again = dir.path() / "again.Wyndle";
        ASSERT_EQ(QVLib::SerWriteSave(again.c_str()), 0);
        EXPECT_EQ(ReadFile(again), ReadFile(path));

        ASSERT_EQ(QVLib::SerReadLoad(path.c_str()), 0);
        EXPECT_EQ(ReadStore(), c.lines);
    }
    EXPECT_EQ(FolderEntries(dir.path()), (std::vector<std::string>{"again.Wyndle", "case.Wyndle"}));
}

// A line being built, or read and then changed, gives back each argument as it was set, whatever its
// units, also after an argument is replaced by one of the other form, and is stored in the form its
// arguments now take.
TEST(LineFile, LinesBeingBuiltGiveBackWhatWasSet) {
    const std::u16string values[] = {
        u"",
        u"A",
        u"\u00FF",
        u"\u0100",
        u"\uFFFF",
        std::u16string{u'x', 0, u'\u1234', 0xFF00, 0x00FF},
        u"back to one byte",
    };
    qvtest::TempDir dir;
    const fs::path path = dir.path() / "built.Wyndle";
    QVLib::SerLineClear();
    Line expected{u"first", u"", u""};
    SetArg(0, expected[0]);
    for (const std::u16string& value : values) {
        SCOPED_TRACE(&value - values);
        SetArg(2, value);
        expected[2] = value;
        EXPECT_EQ(CurrentLine(), expected);
        QVLib::SerWriteClear();
        QVLib::SerWriteAddLine();
        ASSERT_EQ(QVLib::SerWriteSave(path.c_str()), 0);
        ASSERT_EQ(QVLib::SerReadLoad(path.c_str()), 0);
        // Reading leaves the line read as the current one: the next value is set into a read line.
        EXPECT_EQ(ReadStore(), Lines{expected});
    }
    const Bytes last = Concat({{0x1B, 0x05, 0x00, 'f', 'i', 'r', 's', 't', 0x00, 0x00, 0x10, 0x00},
                               Bytes(values[6].begin(), values[6].end())});
    EXPECT_EQ(Decompress(path), last);
}

// libbz2's stream of data with the parameters the writer has always used (block size 9, work factor
// 0), independent of how the writer asks for it.
Bytes CompressedAsEver(const Bytes& data) {
    std::vector<char> out(data.size() + data.size() / 100 + 600);
    auto size = static_cast<unsigned>(out.size());
    std::vector<char> in(data.begin(), data.end());
    EXPECT_EQ(
        BZ2_bzBuffToBuffCompress(out.data(), &size, in.data(), static_cast<unsigned>(in.size()), 9, 0, 0),
        BZ_OK);
    return Bytes(out.begin(), out.begin() + size);
}

// The writer's files are byte for byte what it has always written, for data that bzip2 sorts its
// usual way and data so repetitive that it falls back to its other sorting, each over several blocks.
TEST(LineFile, SavedFilesAreTheSameBytesAsEver) {
    uint32_t noise = 7;
    const auto next = [&noise] { return (noise = noise * 1103515245u + 12345u) >> 8; };
    std::u16string random(1'500'000, u'\0');
    for (char16_t& unit : random) {
        unit = static_cast<char16_t>(next() % 0x10000);
    }
    // A picture's text over a plain area: four characters again and again.
    std::u16string periodic;
    for (int i = 0; i < 700'000; ++i) {
        periodic += u"Wlqg";
    }
    Lines document;
    for (int i = 0; i < 40'000; ++i) {
        document.push_back({u"LumetTrackInsert", u"1", u"0", qvstr::WidenString(std::to_string(i + 1)),
                            qvstr::WidenString(std::to_string(next() % 101)), u".5"});
    }
    const std::pair<const char*, Lines> cases[] = {
        {"random two-byte units", {{random}}},
        {"a periodic text", {{u"LumetText", u"0", u"Sim Background Image", u"", periodic}}},
        {"runs of one unit across blocks", {{std::u16string(2'000'000, u'A'), std::u16string(300, u'B')}}},
        {"document lines", document},
    };
    qvtest::TempDir dir;
    for (const auto& [name, lines] : cases) {
        SCOPED_TRACE(name);
        FillWriteStore(lines);
        const fs::path path = dir.path() / "case.Wyndle";
        ASSERT_EQ(QVLib::SerWriteSave(path.c_str()), 0);
        const Bytes data = Decompress(path);
        EXPECT_GT(data.size(), 900'000u) << "more than one block";
        EXPECT_TRUE(ReadFile(path) == CompressedAsEver(data));
    }
    QVLib::SerWriteClear();
}

TEST(LineFile, FilesOfTheBzip2ToolLoad) {
    qvtest::TempDir dir;
    const fs::path path = dir.path() / "tool.Wyndle";
    WriteLineData(path, {0x05, 0x03, 0x00, 0x41, 0x00, 0x42, 0x06, 0x02, 0x01, 0x01, 0x00, 0x00, 0x41});
    ASSERT_EQ(QVLib::SerReadLoad(path.c_str()), 0);
    EXPECT_EQ(ReadStore(), (Lines{{std::u16string{u'A', 0, u'B'}}, {u"\u0100A"}}));

    // Only the first bzip2 stream is read.
    const fs::path second = dir.path() / "second.Wyndle";
    WriteLineData(second, {0x03, 0x01, 0x00, 'y'});
    WriteLineData(path, {0x03, 0x01, 0x00, 'x'});
    WriteFile(path, Concat({ReadFile(path), ReadFile(second)}));
    ASSERT_EQ(QVLib::SerReadLoad(path.c_str()), 0);
    EXPECT_EQ(ReadStore(), (Lines{{u"x"}}));
}

TEST(LineFile, LoadFailuresLeaveTheReadStoreAlone) {
    qvtest::TempDir dir;
    const fs::path good = dir.path() / "good.Wyndle";
    FillWriteStore({{std::u16string(5000, u'q'), u"tail"}});
    ASSERT_EQ(QVLib::SerWriteSave(good.c_str()), 0);
    const Bytes goodBytes = ReadFile(good);
    Bytes corrupted = goodBytes;
    corrupted[corrupted.size() / 2] ^= 0x55;

    struct Case {
        const char* name;
        const char* file;
        Bytes bytes;
        bool create;
        int32_t status;
    };
    const Case cases[] = {
        {"a missing file", "missing.Wyndle", {}, false, 1},
        {"a folder", "", {}, false, 1},
        {"not bzip2", "text.Wyndle", {'h', 'e', 'l', 'l', 'o', '\n'}, true, 2},
        {"an empty file", "empty.Wyndle", {}, true, 2},
        {"a truncated stream", "cut.Wyndle",
         Bytes(goodBytes.begin(), goodBytes.begin() + goodBytes.size() / 2), true, 2},
        {"a damaged stream", "damaged.Wyndle", corrupted, true, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoadGoodFile(dir.path());
        const fs::path path = dir.path() / c.file;
        if (c.create) {
            WriteFile(path, c.bytes);
        }
        EXPECT_EQ(QVLib::SerReadLoad(path.c_str()), c.status);
        EXPECT_EQ(ReadStore(), kGoodLines);
    }
    EXPECT_EQ(QVLib::SerReadLoad(nullptr), 1);
}

struct ParseCase {
    const char* name;
    Bytes data;
    int32_t status;
    Lines lines;
};

void ExpectParses(const ParseCase& c, const fs::path& folder) {
    SCOPED_TRACE(c.name);
    LoadGoodFile(folder);
    const fs::path path = folder / "parse.Wyndle";
    WriteLineData(path, c.data);
    EXPECT_EQ(QVLib::SerReadLoad(path.c_str()), c.status);
    EXPECT_EQ(ReadStore(), c.lines);
}

TEST(LineFile, DataEndingInsideALineIsMalformedAndKeepsWhatWasThere) {
    const ParseCase cases[] = {
        {"the data ends inside a body",
         {0x03, 0x01, 0x00, 'x', 0x11, 0x06, 0x00, 'M', 'a', 'r'},
         3,
         {{u"x"}, {u"Mar"}}},
        {"the data ends inside a length form", {0x03, 0x01, 0x00, 'x', 0xFF, 0x05}, 3, {{u"x"}, {}}},
        {"a line length of 2^28", {0xFF, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00}, 3, {{}}},
        {"a huge line length over a few bytes", {0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0x02, 0x00, 'A'}, 3, {{u"A"}}},
    };
    qvtest::TempDir dir;
    for (const auto& c : cases) {
        ExpectParses(c, dir.path());
    }
}

TEST(LineFile, DamageInsideABodyOnlyCutsThatLine) {
    const ParseCase cases[] = {
        {"a count beyond the body", {0x03, 0x05, 0x00, 'A', 0x03, 0x01, 0x00, 'z'}, 0, {{u"A"}, {u"z"}}},
        {"a missing flag byte", {0x01, 0x02}, 0, {{u""}}},
        {"two-byte units past the body", {0x03, 0x02, 0x01, 0x01}, 0, {{u"\u0100"}}},
        {"a huge count over a few bytes", {0x07, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0x00, 'A'}, 0, {{u"A"}}},
        {"a count of 2^28 ends the line",
         {0x0A, 0xFF, 0x00, 0x00, 0x00, 0x10, 0x00, 0x01, 0x00, 'A', 0x00},
         0,
         {{u""}}},
        {"only bit 0 of the flag counts",
         {0x04, 0x02, 0x02, 'A', 'B', 0x04, 0x01, 0x03, 0x00, 'C'},
         0,
         {{u"AB"}, {u"C"}}},
    };
    qvtest::TempDir dir;
    for (const auto& c : cases) {
        ExpectParses(c, dir.path());
    }
}

TEST(LineFile, CallerErrorsChangeNothing) {
    QVLib::SerLineClear();
    SetArg(3, u"d");
    EXPECT_EQ(CurrentLine(), (Line{u"", u"", u"", u"d"}));
    SetArg(-1, u"never");
    QVLib::SerLineArgSet(1, nullptr);  // no string variable: the empty string
    BSTR none = nullptr;
    QVLib::SerLineArgSet(0, &none);
    EXPECT_EQ(CurrentLine(), (Line{u"", u"", u"", u"d"}));
    SetArg(1, u"b");

    qvstr::OwnedBstr kept(u"kept");
    for (int32_t index : {-1, 4, INT32_MIN, INT32_MAX}) {
        QVLib::SerLineArgGet(index, kept.address());
        EXPECT_EQ(kept.units(), u"kept") << index;
    }

    qvtest::TempDir dir;
    LoadGoodFile(dir.path());
    QVLib::SerLineClear();
    SetArg(0, u"current");
    for (int32_t index : {-1, 2, INT32_MAX}) {
        QVLib::SerReadLineGet(index);
        EXPECT_EQ(CurrentLine(), Line{u"current"}) << index;
    }
    // Appending a line copies it and leaves the current line as it was.
    QVLib::SerWriteClear();
    QVLib::SerWriteAddLine();
    SetArg(1, u"later");
    QVLib::SerWriteAddLine();
    const fs::path path = dir.path() / "copies.Wyndle";
    ASSERT_EQ(QVLib::SerWriteSave(path.c_str()), 0);
    ASSERT_EQ(QVLib::SerReadLoad(path.c_str()), 0);
    EXPECT_EQ(ReadStore(), (Lines{{u"current"}, {u"current", u"later"}}));
    QVLib::SerReadClear();
    EXPECT_EQ(QVLib::SerReadLineCount(), 0);
}

constexpr uid_t kNobody = 65534;
constexpr gid_t kNoGroup = 65534;

// Runs a save in a child process without root's right to write anywhere (as nobody when run as
// root); its exit code is the status. prepare runs in the child first.
int32_t SaveAsUnprivilegedUser(
    const fs::path& path, const std::function<void()>& prepare = [] {}) {
    const ChildRun run = RunInChild([&] {
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(kNoGroup) != 0 || setuid(kNobody) != 0)) {
            return 100;
        }
        prepare();
        return static_cast<int>(QVLib::SerWriteSave(path.c_str()));
    });
    EXPECT_EQ(run.end, ChildEnd::kExited) << run;
    return run.exitCode;
}

TEST(LineFile, AFailedSaveLeavesTheOldFile) {
    qvtest::TempDir dir;
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
    const fs::path locked = dir.path() / "locked";
    fs::create_directory(locked);
    const fs::path target = locked / "doc.Wyndle";
    FillWriteStore({{u"old", u"file"}});
    ASSERT_EQ(QVLib::SerWriteSave(target.c_str()), 0);
    const Bytes old = ReadFile(target);

    // A store that compresses to more than the file size limits below.
    FillWriteStore({});
    for (int i = 0; i < 400; ++i) {
        QVLib::SerLineClear();
        SetArg(0, qvstr::WidenString("record " + std::to_string(i * 7919)));
        SetArg(1, std::u16string(1, static_cast<char16_t>(0x100 + i * 97)));
        QVLib::SerWriteAddLine();
    }

    // The file refuses writing, though its folder would take a new file.
    fs::permissions(target, static_cast<fs::perms>(0444));
    fs::permissions(locked, fs::perms::all);
    EXPECT_EQ(SaveAsUnprivilegedUser(target), 1);
    EXPECT_EQ(ReadFile(target), old);
    EXPECT_EQ(FolderEntries(locked), std::vector<std::string>{"doc.Wyndle"});

    // The file is rewritten in place, as its folder takes no new file, and the disk refuses the
    // bytes: the room is claimed before any old byte is overwritten.
    fs::permissions(target, static_cast<fs::perms>(0666));
    fs::permissions(locked, static_cast<fs::perms>(0555));
    EXPECT_EQ(SaveAsUnprivilegedUser(target,
                                     [] {
                                         signal(SIGXFSZ, SIG_IGN);
                                         const rlimit small{200, 200};
                                         setrlimit(RLIMIT_FSIZE, &small);
                                     }),
              2);
    EXPECT_EQ(ReadFile(target), old);
    EXPECT_EQ(FolderEntries(locked), std::vector<std::string>{"doc.Wyndle"});
    fs::permissions(locked, fs::perms::owner_all);

    // The disk refuses the bytes part way through a replacement.
    rlimit previous{};
    getrlimit(RLIMIT_FSIZE, &previous);
    const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    rlimit small = previous;
    small.rlim_cur = 200;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const int32_t status = QVLib::SerWriteSave(target.c_str());
    setrlimit(RLIMIT_FSIZE, &previous);
    signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(status, 2);
    EXPECT_EQ(ReadFile(target), old);
    EXPECT_EQ(FolderEntries(locked), std::vector<std::string>{"doc.Wyndle"});

    // Places that cannot be written at all.
    EXPECT_EQ(QVLib::SerWriteSave((dir.path() / "no such folder" / "x.Wyndle").c_str()), 1);
    EXPECT_EQ(QVLib::SerWriteSave(locked.c_str()), 1);
    EXPECT_EQ(QVLib::SerWriteSave(nullptr), 1);
    EXPECT_TRUE(fs::is_directory(locked));
}

TEST(LineFile, ASaveReplacesTheFileAsARewriteWould) {
    qvtest::TempDir dir;
    FillWriteStore({{u"v1"}});
    const fs::path file = dir.path() / "doc.Wyndle";
    ASSERT_EQ(QVLib::SerWriteSave(file.c_str()), 0);
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(fs::status(file).permissions(), static_cast<fs::perms>(0666 & ~mask));

    fs::permissions(file, static_cast<fs::perms>(0640));
    const fs::path link = dir.path() / "link.Wyndle";
    fs::create_symlink(file, link);
    FillWriteStore({{u"v2"}});
    ASSERT_EQ(QVLib::SerWriteSave(link.c_str()), 0);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::status(file).permissions(), static_cast<fs::perms>(0640));
    ASSERT_EQ(QVLib::SerReadLoad(file.c_str()), 0);
    EXPECT_EQ(ReadStore(), (Lines{{u"v2"}}));

    // A name as long as a folder takes still leaves room for the temporary file beside it.
    const fs::path longName = dir.path() / (std::string(248, 'n') + ".Wyndle");
    EXPECT_EQ(QVLib::SerWriteSave(longName.c_str()), 0);
    EXPECT_TRUE(fs::exists(longName));
}

constexpr uint32_t kMiB = 1u << 20;
constexpr int32_t kMostLines = 1 << 22;

// Files that unpack to far more than any document holds are refused, and what is loaded takes little
// more memory than its bytes, whatever the file claims.
TEST(LineFile, HugeDataIsRefusedBeforeItFillsTheMemory) {
    // 256 lines of 1 MiB each, their bodies zero bytes (empty arguments): 2^28 bytes in all, less
    // what is cut from the last line.
    const auto megabyteLines = [](uint32_t cut) {
        return [cut](FILE* out) {
            for (int i = 0; i < 256; ++i) {
                const uint32_t body = kMiB - 5 - (i == 255 ? cut : 0);
                WriteLongForm(out, body);
                WriteZeros(out, body);
            }
        };
    };
    struct Case {
        const char* name;
        std::function<void(FILE*)> fill;
        int32_t status;
        int32_t lines;
    };
    const Case cases[] = {
        {"100 MB of zero bytes: as many empty lines", [](FILE* out) { WriteZeros(out, 100 * kMiB); }, 2, 0},
        {"one line more than a document may hold", [](FILE* out) { WriteZeros(out, kMostLines + 1); }, 2, 0},
        {"as many lines as a document may hold", [](FILE* out) { WriteZeros(out, kMostLines); }, 0,
         kMostLines},
        {"2^28 bytes of lines", megabyteLines(0), 2, 0},
        {"one byte less", megabyteLines(1), 0, 256},
    };
    qvtest::TempDir dir;
    LoadGoodFile(dir.path());
    const fs::path path = dir.path() / "huge.Wyndle";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteLineStream(path, c.fill);
        const ChildRun run = LoadInChild(path, c.lines);
        EXPECT_EQ(run.end, ChildEnd::kExited) << run;
        EXPECT_EQ(run.exitCode, c.status) << run;
#ifndef QV_UNDER_ASAN
        EXPECT_LT(run.peakKilobytes, 512 * 1024);
#endif
    }
}

// The line bytes of a line of one-byte arguments.
Bytes LineBytes(const std::vector<std::string>& arguments) {
    const auto lengthForm = [](size_t value) {
        const auto v = static_cast<uint32_t>(value);
        return v <= 254 ? Bytes{static_cast<uint8_t>(v)}
                        : Bytes{0xFF, static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                                static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)};
    };
    Bytes body;
    for (const std::string& argument : arguments) {
        const Bytes form = lengthForm(argument.size());
        body.insert(body.end(), form.begin(), form.end());
        body.push_back(0x00);
        body.insert(body.end(), argument.begin(), argument.end());
    }
    return Concat({lengthForm(body.size()), body});
}

Line Widened(const std::vector<std::string>& arguments) {
    Line line;
    for (const std::string& argument : arguments) {
        line.push_back(qvstr::WidenString(argument));
    }
    return line;
}

// Long lines arrive in pieces and are stored whole, wherever their ends and length forms fall among
// the pieces, and a line that states more bytes than the file holds keeps what is there.
TEST(LineFile, LongLinesLoadWholeWhereverTheirBytesFall) {
    std::string big(70000, ' ');
    for (size_t i = 0; i < big.size(); ++i) {
        big[i] = static_cast<char>('a' + i * 7 % 26);
    }
    const std::vector<std::string> second = {"after", big.substr(0, 40000)};
    const std::vector<std::string> tiny = {"t"};
    qvtest::TempDir dir;
    const fs::path path = dir.path() / "long.Wyndle";
    // A first line of every length around the reader's pieces (32 KiB) and twice that, so that the
    // next line's length form starts, straddles or ends at a boundary.
    for (size_t first : {32750, 32760, 32763, 32764, 32765, 32766, 32767, 32768, 65530, 65533, 65536}) {
        SCOPED_TRACE(first);
        const std::vector<std::string> lead = {std::string(first - 11, 'L')};
        ASSERT_EQ(LineBytes(lead).size(), first);
        const std::vector<std::string> long1 = {"pic", big};
        WriteLineData(path, Concat({LineBytes(lead), LineBytes(long1), LineBytes(tiny), LineBytes(second),
                                    LineBytes(tiny)}));
        ASSERT_EQ(QVLib::SerReadLoad(path.c_str()), 0);
        EXPECT_EQ(ReadStore(),
                  (Lines{Widened(lead), Widened(long1), Widened(tiny), Widened(second), Widened(tiny)}));
    }

    // States 2^28 - 6 bytes after its length form, holds a little over 100 KB of them.
    Bytes lying = LineBytes({big + big});
    lying[1] = 0xFA;
    lying[2] = lying[3] = 0xFF;
    lying[4] = 0x0F;
    WriteLineData(path, Concat({LineBytes(tiny), lying}));
    LoadGoodFile(dir.path());
    ASSERT_EQ(QVLib::SerReadLoad(path.c_str()), 3);
    EXPECT_EQ(ReadStore(), (Lines{Widened(tiny), Widened({big + big})}));

#ifndef QV_UNDER_ASAN
    // Where memory is too short for what the line states, it still loads as far as its bytes go.
    const ChildRun run = RunInChild([&] {
        std::ifstream statm("/proc/self/statm");
        size_t pages = 0;
        statm >> pages;
        rlimit cap{};
        getrlimit(RLIMIT_AS, &cap);
        cap.rlim_cur = pages * static_cast<size_t>(sysconf(_SC_PAGESIZE)) + 64 * kMiB;
        if (setrlimit(RLIMIT_AS, &cap) != 0) {
            return 100;
        }
        const int32_t status = QVLib::SerReadLoad(path.c_str());
        return status + (ReadStore() == Lines{Widened(tiny), Widened({big + big})} ? 0 : 16);
    });
    EXPECT_EQ(run.end, ChildEnd::kExited) << run;
    EXPECT_EQ(run.exitCode, 3) << run;
#endif
}

// A line read from the store gives its arguments in any order and stays as it was while the store
// changes; a line of nothing but empty arguments, as long as a file may hold, takes little more memory
// than its bytes.
TEST(LineFile, ReadLinesGiveTheirArgumentsInAnyOrderWithinLittleMemory) {
    Line many;
    for (int i = 0; i < 300; ++i) {
        many.push_back(qvstr::WidenString(std::to_string(i)) + (i % 7 == 0 ? u"\u2603" : u""));
    }
    qvtest::TempDir dir;
    FillWriteStore({many, {u"next"}});
    const fs::path path = dir.path() / "many.Wyndle";
    ASSERT_EQ(QVLib::SerWriteSave(path.c_str()), 0);
    ASSERT_EQ(QVLib::SerReadLoad(path.c_str()), 0);
    QVLib::SerReadLineGet(0);
    for (int32_t index : {299, 298, 0, 64, 63, 65, 128, 127, 10, 10, 11, 200, 150, 151}) {
        qvstr::OwnedBstr argument;
        QVLib::SerLineArgGet(index, argument.address());
        EXPECT_EQ(argument.units(), many[index]) << index;
    }
    QVLib::SerReadClear();
    EXPECT_EQ(CurrentLine(), many);
    // A read line is stored again as it is, or changed, like one built.
    Line changed = many;
    changed[1] = u"one";
    changed.push_back(u"end");
    FillWriteStore({});
    ASSERT_EQ(QVLib::SerReadLoad(path.c_str()), 0);
    QVLib::SerReadLineGet(0);
    QVLib::SerWriteAddLine();
    SetArg(300, u"end");
    SetArg(1, u"one");
    QVLib::SerWriteAddLine();
    ASSERT_EQ(QVLib::SerWriteSave(path.c_str()), 0);
    ASSERT_EQ(QVLib::SerReadLoad(path.c_str()), 0);
    EXPECT_EQ(ReadStore(), (Lines{many, changed}));

    // One line of 2^28 - 1 bytes with its length form: "A", empty arguments, "Z".
    constexpr uint32_t kBody = (1u << 28) - 6;
    constexpr int32_t kArguments = 2 + (kBody - 6) / 2;
    const fs::path huge = dir.path() / "empty arguments.Wyndle";
    WriteLineStream(huge, [](FILE* out) {
        const uint8_t first[] = {0x01, 0x00, 'A'};
        const uint8_t last[] = {0x01, 0x00, 'Z'};
        WriteLongForm(out, kBody);
        fwrite(first, 1, sizeof first, out);
        WriteZeros(out, kBody - 6);
        fwrite(last, 1, sizeof last, out);
    });
    const ChildRun run = RunInChild([&] {
        if (QVLib::SerReadLoad(huge.c_str()) != 0 || QVLib::SerReadLineCount() != 1) {
            return 1;
        }
        QVLib::SerReadLineGet(0);
        if (QVLib::SerLineArgCount() != kArguments) {
            return 2;
        }
        qvstr::OwnedBstr first, middle(u"kept"), last;
        QVLib::SerLineArgGet(0, first.address());
        QVLib::SerLineArgGet(kArguments / 2, middle.address());
        QVLib::SerLineArgGet(kArguments - 1, last.address());
        return first.units() == u"A" && middle.units().empty() && last.units() == u"Z" ? 0 : 3;
    });
    EXPECT_EQ(run.end, ChildEnd::kExited) << run;
    EXPECT_EQ(run.exitCode, 0) << run;
#ifndef QV_UNDER_ASAN
    EXPECT_LT(run.peakKilobytes, 512 * 1024);
#endif
}

TEST(LineFile, TheWriterRefusesWhatTheReaderWould) {
    qvtest::TempDir dir;
    const fs::path path = dir.path() / "many.Wyndle";
    QVLib::SerWriteClear();
    QVLib::SerLineClear();
    for (int32_t i = 0; i < kMostLines; ++i) {
        QVLib::SerWriteAddLine();
    }
    ASSERT_EQ(QVLib::SerWriteSave(path.c_str()), 0);
    QVLib::SerWriteAddLine();
    const fs::path refused = dir.path() / "refused.Wyndle";
    EXPECT_EQ(QVLib::SerWriteSave(refused.c_str()), 2);

    // Lines of 1 MiB: the long count form, the flag byte and the units, after the long length form.
    QVLib::SerWriteClear();
    QVLib::SerLineClear();
    SetArg(0, std::u16string(kMiB - 11, u'a'));
    for (int i = 0; i < 256; ++i) {
        QVLib::SerWriteAddLine();
    }
    EXPECT_EQ(QVLib::SerWriteSave(refused.c_str()), 2);
    QVLib::SerWriteClear();
    EXPECT_FALSE(fs::exists(refused));
    EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"many.Wyndle"});
}

TEST(LineFile, OnlyRegularFilesAreRead) {
    qvtest::TempDir dir;
    LoadGoodFile(dir.path());
    const fs::path fifo = dir.path() / "fifo.Wyndle";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const fs::path toFifo = dir.path() / "to-fifo.Wyndle";
    fs::create_symlink(fifo, toFifo);
    const fs::path toGood = dir.path() / "to-good.Wyndle";
    fs::create_symlink(dir.path() / "good.Wyndle", toGood);
    struct Case {
        const char* name;
        fs::path path;
        int32_t status;
        int32_t lines;
    };
    const Case cases[] = {
        {"a FIFO without a writer", fifo, 1, 0},
        {"a link to it", toFifo, 1, 0},
        {"a device", "/dev/null", 1, 0},
        {"an endless device", "/dev/zero", 1, 0},
        {"a link to a line file", toGood, 0, static_cast<int32_t>(kGoodLines.size())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ChildRun run = LoadInChild(c.path, c.lines);
        EXPECT_EQ(run.end, ChildEnd::kExited) << run;
        EXPECT_EQ(run.exitCode, c.status) << run;
    }
}

// A save keeps what others see of the file: its owner, group, mode and hard links, also where the
// file may be written but not replaced.
TEST(LineFile, SavesInSharedFoldersKeepTheFileItself) {
    qvtest::TempDir dir;
    fs::permissions(dir.path(), static_cast<fs::perms>(0755));

    const fs::path linked = dir.path() / "linked.Wyndle";
    const fs::path otherName = dir.path() / "other name.Wyndle";
    FillWriteStore({{u"old"}});
    ASSERT_EQ(QVLib::SerWriteSave(linked.c_str()), 0);
    fs::create_hard_link(linked, otherName);
    FillWriteStore({{u"new"}});
    ASSERT_EQ(QVLib::SerWriteSave(linked.c_str()), 0);
    EXPECT_EQ(fs::hard_link_count(linked), 2u);
    ASSERT_EQ(QVLib::SerReadLoad(otherName.c_str()), 0);
    EXPECT_EQ(ReadStore(), (Lines{{u"new"}}));

    // Root's file (0666) saved by nobody; without root, only the folder of the test's own that takes
    // no new file.
    const bool root = geteuid() == 0;
    struct Case {
        const char* name;
        const char* folder;
        mode_t folderMode;
        bool needsRoot;
    };
    const Case cases[] = {
        {"a sticky folder open to all", "sticky", 01777, true},
        {"a folder open to all", "open", 0777, true},
        {"a folder that takes no new file", "closed", 0555, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && !root) {
            continue;
        }
        const fs::path folder = dir.path() / c.folder;
        fs::create_directory(folder);
        const fs::path file = folder / "doc.Wyndle";
        FillWriteStore({{u"old"}});
        ASSERT_EQ(QVLib::SerWriteSave(file.c_str()), 0);
        fs::permissions(file, static_cast<fs::perms>(0666));
        struct stat before {};
        ASSERT_EQ(stat(file.c_str(), &before), 0);
        // chmod, as fs::permissions leaves out the sticky bit
        ASSERT_EQ(chmod(folder.c_str(), c.folderMode), 0);

        FillWriteStore({{u"new", qvstr::WidenString(c.name)}});
        EXPECT_EQ(SaveAsUnprivilegedUser(file), 0);
        struct stat after {};
        ASSERT_EQ(stat(file.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_gid, before.st_gid);
        EXPECT_EQ(after.st_mode, before.st_mode);
        ASSERT_EQ(QVLib::SerReadLoad(file.c_str()), 0);
        EXPECT_EQ(ReadStore(), (Lines{{u"new", qvstr::WidenString(c.name)}}));
        EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{"doc.Wyndle"});
        chmod(folder.c_str(), 0700);
    }
    if (!root) {
        GTEST_SKIP() << "saving another user's file needs root to act as a second user";
    }
}

}  // namespace
