/*
 * Tests the document side of History through a scripted prompt service, saving and opening line
 * files in a temporary folder and comparing one shared event log. The fixture adds every prompt to
 * that log, so its place among the history's signals is checked too. Parameterised suites feed
 * malformed and leniently written headers to OpenHistory. Other tests cover the save prompt's
 * answers, captions, the size limit on recording and that each record is measured once. The last
 * tests check that QVIOReader and QVIOWriter round-trip text and count bytes as the library stores
 * them.
 */
#include <bzlib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "app/core/qv_debug.h"
#include "app/history/history.h"
#include "app/history/qv_io.h"
#include "app/history/tests/test_records.h"
#include "app/qvlib/qvlib.h"
#include "tools/testsupport/line_files.h"
#include "tools/testsupport/scripted_prompt_service.h"
#include "tools/testsupport/test_support.h"

namespace {

using historytest::Change;
using historytest::EventRecorder;
using historytest::Log;
using historytest::LoggedChange;
using historytest::TestLoader;
using qvtest::DecompressedFile;
using qvtest::EncodedLine;
using qvtest::WriteLineFile;
using Lines = std::vector<std::vector<QString>>;

// Description|pattern pairs; kDialogFilter is what History hands the dialogs: this filter plus
// every file.
const QString kFilter = QStringLiteral("Wyndle Programs (*.Wyndle)|*.Wyndle");
const QString kDialogFilter = kFilter + QStringLiteral("|All Files (*.*)|*.*");
// Expected message texts, spelled out so each check compares the exact wording.
const QString kFormat = QStringLiteral("Can't understand the file format.");
const QString kUnknownPrefix = QStringLiteral("Can't understand the file format (unrecognized prefix).");
const QString kUnreadable = QStringLiteral("Can't understand the file format (deserialization error).");
const QString kNewer = QStringLiteral(
    "This file was made with a newer version of the program.\r\n\r\nYou will need to get the new version to "
    "view it.");
const QString kSavePrompt = QStringLiteral("Changes have been made. Would you like to save them?");

// The file's raw bytes; a missing file gives an empty string.
std::string ReadBytes(const QString& path) {
    std::ifstream in(path.toStdString(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Writes the bytes as given, for files that are not line files at all.
void WriteBytes(const QString& path, const std::string& bytes) {
    std::ofstream(path.toStdString(), std::ios::binary) << bytes;
}

// bzip2 at the largest block size into a buffer of the input plus 1024 bytes; any status but BZ_OK
// fails the test.
std::string Compress(std::string data) {
    std::string out(data.size() + 1024, '\0');
    unsigned size = static_cast<unsigned>(out.size());
    EXPECT_EQ(
        BZ2_bzBuffToBuffCompress(out.data(), &size, data.data(), static_cast<unsigned>(data.size()), 9, 0, 0),
        BZ_OK);
    out.resize(size);
    return out;
}

// Each test gets a temporary folder, a scripted prompt service installed as the current one, a
// configured History and one log shared by the loader, the recorder and the prompt hook.
class DocumentTest : public ::testing::Test {
  protected:
    DocumentTest() {
        Configure(history);
        // Every prompt lands in the log too, so its place among the events is checked.
        prompts.OnShown([this](const ShownPrompt& shown) {
            // The hourglass state at each prompt, so tests check that no box or dialog shows under
            // a busy cursor.
            hourglassAtPrompt.push_back(PromptService::Current().Hourglass());
            switch (shown.kind) {
                case ShownPrompt::Kind::Message:
                    log.push_back("Box(" + shown.message.text.toStdString() + ")");
                    break;
                case ShownPrompt::Kind::OpenFile:
                    log.push_back("OpenDialog");
                    break;
                case ShownPrompt::Kind::SaveFile:
                    log.push_back("SaveDialog");
                    break;
                // Any other prompt kind still leaves a mark in the log.
                default:
                    log.push_back("?");
            }
        });
    }

    // Also used on histories made inside tests, so each reads and writes the same type code and
    // version 1.
    void Configure(History& h) {
        h.SetFilter(kFilter);
        h.SetTypeCode(QStringLiteral("Wyndle"));
        h.SetVersionCode(1);
        h.SetHistoryLoader(std::make_shared<TestLoader>(log));
    }

    QString Path(const std::string& name) const {
        return QString::fromStdString((dir.path() / name).string());
    }

    // dontCountAsDirty goes to History::Record as given.
    void Record(const std::string& name, bool dontCountAsDirty = false) {
        history.Record(Change(log, name), dontCountAsDirty);
    }

    // The history holds one applied record X, saved clean at "old.Wyndle".
    QString SaveOld() {
        // The log, prompts and hourglass list are cleared afterwards, so a test sees only its own
        // events.
        Record("X");
        prompts.AnswerFile(FileAnswer{Path("old.Wyndle")});
        EXPECT_TRUE(history.SaveHistoryAs());
        log.clear();
        prompts.Clear();
        hourglassAtPrompt.clear();
        return Path("old.Wyndle");
    }

    // The prompt at index must be an error box: title Error, critical icon, Ok alone.
    void ExpectErrorBox(size_t index, const QString& text) {
        ASSERT_LT(index, prompts.Shown().size());
        const MessageRequest& box = prompts.Shown()[index].message;
        EXPECT_EQ(box.title, QStringLiteral("Error"));
        EXPECT_EQ(box.text, text);
        EXPECT_EQ(box.icon, PromptIcon::Critical);
        EXPECT_EQ(box.buttons, PromptButtons(QMessageBox::Ok));
    }

    // Counts log entries ending in suffix: {"A.Redo", "B.Redo", "Changed"} with ".Redo" gives 2.
    int Count(const std::string& suffix) const {
        int n = 0;
        for (const std::string& entry : log) {
            n += entry.size() >= suffix.size() &&
                 entry.compare(entry.size() - suffix.size(), suffix.size(), suffix) == 0;
        }
        return n;
    }

    qvtest::TempDir dir;
    ScriptedPromptService prompts;
    // Members are built in order and destroyed in reverse: the service is installed before history
    // exists and removed only after it is gone, and recorder goes first.
    ScopedPromptService installed{prompts};
    std::vector<bool> hourglassAtPrompt;
    Log log;
    History history;
    EventRecorder recorder{history, log};
};

TEST_F(DocumentTest, SaveThenOpenRestoresPositionStopPointAndRedoTail) {
    // A, a stop point after it, then B and C with C undone: three records, position 2, stop point
    // 1, as the header below must show.
    Record("A");
    history.SetUndoStopPoint();
    Record("B");
    Record("C");
    history.Undo();
    log.clear();
    const QString path = Path("song.Wyndle");
    prompts.AnswerFile(FileAnswer{path});
    ASSERT_TRUE(history.SaveHistoryAs());
    // A first save reports an empty previous path.
    EXPECT_EQ(log, (Log{"SaveDialog", "SaveStateChanged", "UndoStateChanged",
                        "FileSaved(" + path.toStdString() + ",)"}));
    EXPECT_EQ(prompts.Shown()[0].file.filter, kDialogFilter);
    EXPECT_EQ(prompts.Shown()[0].file.fileName, QString());
    EXPECT_FALSE(history.SaveDirty());
    EXPECT_EQ(history.savePath(), path);
    // The header line, then one line per record, the undone C included.
    EXPECT_EQ(DecompressedFile(path), EncodedLine({"Wyndle", "3", "2", "1", "1"}) +
                                          EncodedLine({"Test", "A"}) + EncodedLine({"Test", "B"}) +
                                          EncodedLine({"Test", "C"}));

    log.clear();
    QObject editor;
    // Made with a parent, which ManagingControl must return.
    History opened(&editor);
    Configure(opened);
    auto loader = std::make_shared<TestLoader>(log);
    opened.SetHistoryLoader(loader);
    EventRecorder watch(opened, log);
    prompts.Clear();
    ASSERT_TRUE(opened.OpenHistory(path));
    // Only A and B are redone, inside one freeze, and nothing marks the history dirty.
    EXPECT_EQ(log, (Log{"Freezing", "ResettingToDefaults", "A.Redo", "UndoStateChanged", "Changed", "B.Redo",
                        "UndoStateChanged", "Changed", "UndoStateChanged", "SaveStateChanged",
                        "FileOpened(" + path.toStdString() + ")", "Unfreezing(false)"}));
    EXPECT_EQ(opened.Length(), 3);
    EXPECT_TRUE(opened.CanUndo());
    EXPECT_TRUE(opened.CanRedo());
    EXPECT_FALSE(opened.SaveDirty());
    EXPECT_EQ(opened.savePath(), path);
    // Each record was rebuilt by the loader and told which history (and so which editor) reads it.
    ASSERT_EQ(loader->made.size(), 3u);
    for (const auto& record : loader->made) {
        EXPECT_EQ(record->deserializedBy, &opened);
    }
    EXPECT_EQ(opened.ManagingControl(), &editor);
    // The hourglass was shown for the read and replay and is gone at the end.
    EXPECT_EQ(prompts.HourglassChanges(), (std::vector<bool>{true, false}));

    // The stop point sits after record 1; record 3 can be redone.
    log.clear();
    // Undoing B reaches the stop point, so no further undo; two redos reach C and leave the
    // history dirty.
    opened.Undo();
    EXPECT_FALSE(opened.CanUndo());
    opened.Redo();
    opened.Redo();
    EXPECT_EQ(log, (Log{"Filtering(B,undo)",
                        "Freezing",
                        "B.Undo",
                        "SaveStateChanged",
                        "UndoStateChanged",
                        "Unfreezing(false)",
                        "Changed",
                        "Filtering(B,redo)",
                        "Freezing",
                        "B.Redo",
                        "SaveStateChanged",
                        "UndoStateChanged",
                        "Unfreezing(false)",
                        "Changed",
                        "Filtering(C,redo)",
                        "Freezing",
                        "C.Redo",
                        "SaveStateChanged",
                        "UndoStateChanged",
                        "Unfreezing(false)",
                        "Changed"}));
    EXPECT_TRUE(opened.SaveDirty());
}

TEST_F(DocumentTest, SaveWritesToTheCurrentPathWithoutADialog) {
    // Y gives two applied records; SaveHistory writes old.Wyndle and reports it as both new and
    // previous path.
    const QString path = SaveOld();
    Record("Y");
    log.clear();
    history.SaveHistory();
    EXPECT_EQ(log, (Log{"SaveStateChanged", "UndoStateChanged",
                        "FileSaved(" + path.toStdString() + "," + path.toStdString() + ")"}));
    EXPECT_FALSE(history.SaveDirty());
    EXPECT_EQ(DecompressedFile(path), EncodedLine({"Wyndle", "2", "2", "0", "1"}) +
                                          EncodedLine({"Test", "X"}) + EncodedLine({"Test", "Y"}));

    // Without a path, saving asks for one.
    History fresh;
    Configure(fresh);
    log.clear();
    prompts.AnswerFile(std::nullopt);
    fresh.SaveHistory();
    EXPECT_EQ(log, Log{"SaveDialog"});
}

// name becomes the test name through PrintTo and the name generator; message is the error text
// expected.
struct BadFile {
    const char* name;
    std::function<void(const QString& path)> write;  // nothing written: the file is missing
    QString message;
};

void PrintTo(const BadFile& c, std::ostream* os) {
    *os << c.name;
}

class DocumentFormatError : public DocumentTest, public ::testing::WithParamInterface<BadFile> {};

// A file that cannot be read shows its message, raises FileOpenFailed and leaves the history as it
// was: its record applied, its path, clean.
TEST_P(DocumentFormatError, IsRefusedAndChangesNothing) {
    // The open must fail before any reset: X, old.Wyndle and the clean state stay, and the only
    // prompt is the error box, shown with the hourglass off.
    const QString old = SaveOld();
    const QString path = Path("bad.Wyndle");
    if (GetParam().write) {
        GetParam().write(path);
    }
    EXPECT_FALSE(history.OpenHistory(path));
    EXPECT_EQ(log, (Log{"Box(" + GetParam().message.toStdString() + ")",
                        "FileOpenFailed(" + path.toStdString() + ")"}));
    ExpectErrorBox(0, GetParam().message);
    EXPECT_EQ(history.Length(), 1);
    EXPECT_TRUE(history.CanUndo());
    EXPECT_EQ(history.savePath(), old);
    EXPECT_FALSE(history.SaveDirty());
    EXPECT_FALSE(prompts.Hourglass());
    EXPECT_EQ(hourglassAtPrompt, std::vector<bool>{false});
}

// Wraps WriteLineFile; lines are captured by value, so each case owns its data.
std::function<void(const QString&)> Write(Lines lines) {
    return [lines](const QString& path) { WriteLineFile(path, lines); };
}

// A record line the test loader reads.
const std::vector<QString> kRecord = {QStringLiteral("Test"), QStringLiteral("R")};

// The header line followed by records copies of kRecord: Header(h, 2) gives three lines.
Lines Header(std::vector<QString> header, size_t records) {
    Lines lines{header};
    lines.insert(lines.end(), records, kRecord);
    return lines;
}

// Each case stops at a different step of ReadDocument: Load's status (a missing file, a fifo, a
// file that is not bzip2, a stream ending inside a line), the header's shape and exact type code,
// numbers beyond 32 bits, the version, the count and position against the lines present, then each
// record line through the loader and Deserialize.
INSTANTIATE_TEST_SUITE_P(
    Cases, DocumentFormatError,
    ::testing::Values(
        BadFile{"Missing", nullptr, QStringLiteral("File not found.")},
        // Refused before it is opened: opening it would wait for a writer.
        BadFile{"AFifoWithoutAWriter",
                [](const QString& p) { ASSERT_EQ(mkfifo(p.toUtf8().constData(), 0600), 0); },
                QStringLiteral("File not found.")},
        BadFile{"NotBzip2", [](const QString& p) { WriteBytes(p, "Wyndle 0 0 0 1\n"); }, kFormat},
        BadFile{"EndsInsideALine", [](const QString& p) { WriteBytes(p, Compress("\x05\x01")); }, kFormat},
        BadFile{"NoLines", Write({}), kFormat}, BadFile{"HeaderWithoutArguments", Write({{}}), kFormat},
        BadFile{"HeaderOfThreeNumbers", Write({{"Wyndle", "0", "0", "0"}}), kFormat},
        BadFile{"TypeCodeInOtherCase", Write({{"wyndle", "0", "0", "0", "1"}}), kFormat},
        BadFile{"OtherTypeCode", Write({{"Lumet", "0", "0", "0", "1"}}), kFormat},
        BadFile{"CountBeyond32Bits", Write(Header({"Wyndle", "2147483648", "0", "0", "1"}, 1)), kFormat},
        BadFile{"PositionBelow32Bits", Write(Header({"Wyndle", "1", "-2147483649", "0", "1"}, 1)), kFormat},
        BadFile{"HugeVersion", Write(Header({"Wyndle", "1", "0", "0", "1e10"}, 1)), kFormat},
        BadFile{"NegativeCount", Write(Header({"Wyndle", "-1", "0", "0", "1"}, 1)), kFormat},
        BadFile{"PositionAboveCount", Write(Header({"Wyndle", "1", "2", "0", "1"}, 2)), kFormat},
        BadFile{"NegativePosition", Write(Header({"Wyndle", "1", "-1", "0", "1"}, 1)), kFormat},
        BadFile{"FewerRecordLinesThanTheCount", Write(Header({"Wyndle", "3", "0", "0", "1"}, 2)), kFormat},
        BadFile{"HugeCountNoRoomReserved", Write(Header({"Wyndle", "2147483647", "0", "0", "1"}, 1)),
                kFormat},
        BadFile{"RecordLineWithoutArguments", Write({{"Wyndle", "2", "0", "0", "1"}, kRecord, {}}), kFormat},
        BadFile{"UnknownPrefix", Write({{"Wyndle", "1", "0", "0", "1"}, {"Other", "R"}}), kUnknownPrefix},
        BadFile{"MarkerInOtherCase", Write({{"Wyndle", "1", "0", "0", "1"}, {"marker", "Nothing"}}),
                kUnknownPrefix},
        BadFile{"UnreadableRecord", Write({{"Wyndle", "2", "0", "0", "1"}, kRecord, {"Test", "unreadable"}}),
                kUnreadable},
        BadFile{"RecordWithoutItsArgument", Write({{"Wyndle", "1", "0", "0", "1"}, {"Test"}}), kUnreadable},
        BadFile{"RecordThatThrowsWhileRead", Write({{"Wyndle", "1", "0", "0", "1"}, {"Test", "throw-read"}}),
                kUnreadable},
        BadFile{"NewerVersion", Write(Header({"Wyndle", "1", "1", "0", "2"}, 1)), kNewer}),
    [](const ::testing::TestParamInfo<BadFile>& info) { return std::string(info.param.name); });

// recordLines record lines follow the header; length, applied and canUndo are the expected
// Length(), number of replayed redos and CanUndo().
struct GoodHeader {
    const char* name;
    std::vector<QString> header;
    size_t recordLines;
    int32_t length;
    int applied;
    bool canUndo;
};

void PrintTo(const GoodHeader& c, std::ostream* os) {
    *os << c.name;
}

class DocumentHeader : public DocumentTest, public ::testing::WithParamInterface<GoodHeader> {};

TEST_P(DocumentHeader, NumbersAreReadLeniently) {
    // An accepted header opens clean and without a prompt; CanRedo holds exactly when some records
    // were left unapplied.
    const GoodHeader& c = GetParam();
    const QString path = Path("lenient.Wyndle");
    WriteLineFile(path, Header(c.header, c.recordLines));
    ASSERT_TRUE(history.OpenHistory(path));
    EXPECT_EQ(history.Length(), c.length);
    EXPECT_EQ(Count(".Redo"), c.applied);
    EXPECT_EQ(history.CanUndo(), c.canUndo);
    EXPECT_EQ(history.CanRedo(), c.applied < c.length);
    EXPECT_FALSE(history.SaveDirty());
    EXPECT_TRUE(prompts.Shown().empty());
}

// In these cases halves go to the even number (2.5 to 2, 3.5 to 4), blanks and trailing letters
// are skipped and a position of no number is 0. A stop point counts only where the replay meets
// it: at the position it blocks undo; above it, above the count, negative or beyond 32 bits it
// stays 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, DocumentHeader,
    ::testing::Values(
        GoodHeader{"LeadingBlank", {"Wyndle", " 2", " 2", "0", "1"}, 2, 2, 2, true},
        GoodHeader{"TwoAndAHalfIsTwo", {"Wyndle", "2.5", "2.5", "0", "1"}, 3, 2, 2, true},
        GoodHeader{"ThreeAndAHalfIsFour", {"Wyndle", "3.5", "3.5", "0", "1"}, 4, 4, 4, true},
        GoodHeader{"TrailingLetters", {"Wyndle", "7abc", "7abc", "0", "1"}, 7, 7, 7, true},
        GoodHeader{"NoNumberIsZero", {"Wyndle", "2", "x", "0", "1"}, 2, 2, 0, false},
        GoodHeader{"TabsAndLineFeeds", {"Wyndle", "\t2\n", "1 ", "1", "1"}, 2, 2, 1, false},
        GoodHeader{"VersionZero", {"Wyndle", "1", "1", "0", "0"}, 1, 1, 1, true},
        GoodHeader{"OlderNegativeVersion", {"Wyndle", "1", "1", "0", "-3"}, 1, 1, 1, true},
        GoodHeader{"StopPointAbovePositionStaysAtZero", {"Wyndle", "2", "1", "2", "1"}, 2, 2, 1, true},
        GoodHeader{"StopPointAboveCountStaysAtZero", {"Wyndle", "1", "1", "2", "1"}, 2, 1, 1, true},
        GoodHeader{"NegativeStopPointStaysAtZero", {"Wyndle", "1", "1", "-1", "1"}, 1, 1, 1, true},
        GoodHeader{"StopPointBeyond32BitsStaysAtZero", {"Wyndle", "1", "1", "1e10", "1"}, 1, 1, 1, true},
        GoodHeader{"StopPointAtThePositionIsKept", {"Wyndle", "2", "2", "2", "1"}, 2, 2, 2, false},
        GoodHeader{"LinesAfterTheCountAreNotRead", {"Wyndle", "1", "1", "0", "1"}, 3, 1, 1, true}),
    [](const ::testing::TestParamInfo<GoodHeader>& info) { return std::string(info.param.name); });

TEST_F(DocumentTest, MarkerLinesBecomeMarkerRecords) {
    // A Marker line may carry any arguments; Undo(true) steps back over R first, leaving the
    // marker next to undo.
    const QString path = Path("marker.Wyndle");
    WriteLineFile(path, {{"Wyndle", "2", "2", "0", "1"}, {"Marker", "anything", "at all"}, kRecord});
    ASSERT_TRUE(history.OpenHistory(path));
    history.Undo(true);
    log.clear();
    // A user undo of the marker is offered for filtering and moves the position like any record.
    history.Undo();
    // The marker's own Undo logs nothing; only the history's events appear.
    EXPECT_EQ(log, (Log{"Filtering(marker,undo)", "Freezing", "SaveStateChanged", "UndoStateChanged",
                        "Unfreezing(false)", "Changed"}));
    EXPECT_TRUE(history.SaveDirty());
    EXPECT_FALSE(history.CanUndo());
}

// A replay that fails halfway leaves no half-applied document under the new path.
TEST_F(DocumentTest, AFailedReplayLeavesAnEmptyCleanUntitledHistory) {
    // SaveOld leaves X applied and a path, both of which the failed open must drop.
    SaveOld();
    const QString path = Path("breaks.Wyndle");
    WriteLineFile(path,
                  {{"Wyndle", "3", "3", "0", "1"}, {"Test", "A"}, {"Test", "throw-redo"}, {"Test", "C"}});
    EXPECT_FALSE(history.OpenHistory(path));
    // The replay's reset undoes X, A is redone, the second record throws and A is undone; the
    // fallback reset runs, the state signals fire and views unfreeze before the error box and
    // FileOpenFailed.
    EXPECT_EQ(log,
              (Log{"Freezing", "X.Undo", "UndoStateChanged", "Changed", "ResettingToDefaults", "A.Redo",
                   "UndoStateChanged", "Changed", "throw-redo.Redo", "A.Undo", "UndoStateChanged", "Changed",
                   "ResettingToDefaults", "UndoStateChanged", "SaveStateChanged", "Unfreezing(false)",
                   "Box(" + kFormat.toStdString() + ")", "FileOpenFailed(" + path.toStdString() + ")"}));
    ExpectErrorBox(0, kFormat);
    EXPECT_EQ(history.Length(), 0);
    EXPECT_EQ(history.savePath(), QString());
    EXPECT_FALSE(history.SaveDirty());
    EXPECT_FALSE(prompts.Hourglass());
    // The freeze count is back at 0.
    log.clear();
    history.Freeze();
    EXPECT_EQ(log, Log{"Freezing"});
}

TEST_F(DocumentTest, TheSavePromptAsksExactly) {
    Record("A");
    prompts.AnswerMessage(QMessageBox::Cancel);
    // Cancel answers false; the request's fields are checked one by one.
    EXPECT_FALSE(history.ExitHistory());
    ASSERT_EQ(prompts.Shown().size(), 1u);
    const MessageRequest& box = prompts.Shown()[0].message;
    // PromptToSave passes an empty title, and the service shows its own in its place.
    EXPECT_EQ(box.title, QStringLiteral("Tavrel"));
    EXPECT_EQ(box.text, kSavePrompt);
    EXPECT_EQ(box.icon, PromptIcon::Question);
    EXPECT_EQ(box.buttons, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    EXPECT_EQ(box.defaultButton, QMessageBox::Yes);
    // A clean document asks nothing.
    History clean;
    Configure(clean);
    // A clean history answers true without another prompt.
    EXPECT_TRUE(clean.ExitHistory());
    EXPECT_EQ(prompts.Shown().size(), 1u);
}

TEST_F(DocumentTest, CancelInTheSavePromptStopsEverything) {
    Record("A");
    const QString named = Path("named.Wyndle");
    const std::string box = "Box(" + kSavePrompt.toStdString() + ")";
    // One operation that starts with the save prompt, and the log expected when it is cancelled.
    struct Step {
        const char* name;
        std::function<void()> call;
        Log events;
    };
    const std::vector<Step> steps = {
        {"exit", [&] { EXPECT_FALSE(history.ExitHistory()); }, {box}},
        {"new", [&] { history.NewHistory(); }, {box}},
        // A cancelled open is no failed one: the file stays among the recent files.
        {"open named", [&] { EXPECT_FALSE(history.OpenHistory(named)); }, {box}},
        {"open with dialog", [&] { EXPECT_FALSE(history.OpenHistory()); }, {box}},
    };
    // Each step keeps A and the dirty state and shows only the box: no dialog, no reset, no
    // FileOpenFailed.
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        log.clear();
        prompts.AnswerMessage(QMessageBox::Cancel);
        step.call();
        EXPECT_EQ(log, step.events);
        EXPECT_TRUE(history.SaveDirty());
        EXPECT_EQ(history.Length(), 1);
    }
}

TEST_F(DocumentTest, NoInTheSavePromptGivesTheChangesUp) {
    Record("A");
    const std::string box = "Box(" + kSavePrompt.toStdString() + ")";
    prompts.AnswerMessage(QMessageBox::No);
    // No lets the exit go on but saves nothing, so the history stays dirty.
    EXPECT_TRUE(history.ExitHistory());
    EXPECT_TRUE(history.SaveDirty());

    // No, then a cancelled open dialog: the old, still dirty document stays and nothing is raised.
    log.clear();
    prompts.AnswerMessage(QMessageBox::No);
    prompts.AnswerFile(std::nullopt);
    EXPECT_FALSE(history.OpenHistory());
    EXPECT_EQ(log, (Log{box, "OpenDialog"}));
    EXPECT_EQ(prompts.Shown().back().file.filter, kDialogFilter);
    EXPECT_EQ(prompts.Shown().back().file.fileName, QString());
    EXPECT_TRUE(history.SaveDirty());
    EXPECT_EQ(history.Length(), 1);

    log.clear();
    prompts.AnswerMessage(QMessageBox::No);
    history.NewHistory();
    // The reset undoes A inside its own freeze before the defaults are restored; the hourglass is
    // off again at the end.
    EXPECT_EQ(log, (Log{box, "Freezing", "A.Undo", "UndoStateChanged", "Changed", "Unfreezing(false)",
                        "ResettingToDefaults", "UndoStateChanged", "SaveStateChanged", "NewFileCreating",
                        "NewFileCreated"}));
    EXPECT_FALSE(history.SaveDirty());
    EXPECT_EQ(history.Length(), 0);
    EXPECT_FALSE(prompts.Hourglass());
}

TEST_F(DocumentTest, YesInTheSavePromptAlwaysShowsTheSaveDialog) {
    // old.Wyndle is known, yet Yes still opens the save dialog, pre-filled with it.
    const QString old = SaveOld();
    Record("Y");
    const std::string box = "Box(" + kSavePrompt.toStdString() + ")";

    // A cancelled Save As answers the prompt with false: nothing goes on.
    log.clear();
    prompts.AnswerMessage(QMessageBox::Yes);
    prompts.AnswerFile(std::nullopt);
    history.NewHistory();
    EXPECT_EQ(log, (Log{box, "SaveDialog"}));
    EXPECT_EQ(prompts.Shown().back().file.fileName, old);
    EXPECT_TRUE(history.SaveDirty());
    EXPECT_EQ(history.Length(), 2);

    // A Save As that goes through lets the operation continue.
    const QString other = Path("other.Wyndle");
    prompts.AnswerMessage(QMessageBox::Yes);
    prompts.AnswerFile(FileAnswer{other});
    // Saved to other.Wyndle, the exit goes on and the history takes the new path.
    EXPECT_TRUE(history.ExitHistory());
    EXPECT_FALSE(history.SaveDirty());
    EXPECT_EQ(history.savePath(), other);
    EXPECT_TRUE(std::filesystem::exists(other.toStdString()));
}

TEST_F(DocumentTest, AFailedSaveKeepsTheDocumentDirtyAndTheOldFileIntact) {
    const QString old = SaveOld();
    const std::string oldBytes = ReadBytes(old);
    Record("Y");
    // A folder that does not exist, so the write fails.
    const QString unwritable = Path("no such folder/x.Wyndle");
    const std::string failBox = "Box(Can't save the file.)";

    log.clear();
    prompts.AnswerFile(FileAnswer{unwritable});
    EXPECT_FALSE(history.SaveHistoryAs());
    EXPECT_EQ(log, (Log{"SaveDialog", failBox}));
    ExpectErrorBox(1, QStringLiteral("Can't save the file."));
    EXPECT_TRUE(history.SaveDirty());
    EXPECT_EQ(history.savePath(), old);
    // The old file's bytes are compared whole.
    EXPECT_EQ(ReadBytes(old), oldBytes);
    EXPECT_FALSE(prompts.Hourglass());
    // Both the save dialog and the error box show with the hourglass off.
    EXPECT_EQ(hourglassAtPrompt, (std::vector<bool>{false, false}));

    // Asked before closing, the failed save answers false.
    log.clear();
    prompts.AnswerMessage(QMessageBox::Yes);
    prompts.AnswerFile(FileAnswer{unwritable});
    // Yes followed by a failed write keeps the caller from closing.
    EXPECT_FALSE(history.ExitHistory());
    EXPECT_EQ(log, (Log{"Box(" + kSavePrompt.toStdString() + ")", "SaveDialog", failBox}));
    EXPECT_TRUE(history.SaveDirty());
}

TEST_F(DocumentTest, CaptionShowsPathAndUnsavedMark) {
    // Without a path only the dirty mark is added.
    EXPECT_EQ(history.GetCaption(QStringLiteral("Wyndle")), QStringLiteral("Wyndle"));
    EXPECT_EQ(history.GetCaption(QStringLiteral("Program 1"), true), QStringLiteral("Program 1"));
    Record("A");
    EXPECT_EQ(history.GetCaption(QStringLiteral("Wyndle")), QStringLiteral("Wyndle*"));

    const QString path = Path("y.Wyndle");
    prompts.AnswerFile(FileAnswer{path});
    ASSERT_TRUE(history.SaveHistoryAs());
    // The full path normally, the file name when shortened; the star follows either.
    EXPECT_EQ(history.GetCaption(QStringLiteral("Wyndle")), QStringLiteral("Wyndle - ") + path);
    EXPECT_EQ(history.GetCaption(QStringLiteral("Program 1"), true), QStringLiteral("Program 1 - y.Wyndle"));
    Record("B");
    EXPECT_EQ(history.GetCaption(QStringLiteral("Wyndle")), QStringLiteral("Wyndle - ") + path + u'*');
    EXPECT_EQ(history.GetCaption(QStringLiteral("Program 1"), true), QStringLiteral("Program 1 - y.Wyndle*"));
}

TEST_F(DocumentTest, APathOfBlanksCountsAsNone) {
    // The blank name is relative, so the current folder moves into the temporary one; it is
    // restored before ASSERT_TRUE, which would return early and leave it moved.
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(dir.path().string())));
    Record("A");
    prompts.AnswerFile(FileAnswer{QStringLiteral("   ")});
    const bool saved = history.SaveHistoryAs();
    QDir::setCurrent(previous);
    ASSERT_TRUE(saved);
    // The blanks are kept as the path, yet the caption treats them as none.
    EXPECT_EQ(history.savePath(), QStringLiteral("   "));
    EXPECT_EQ(history.GetCaption(QStringLiteral("Wyndle")), QStringLiteral("Wyndle"));
    Record("B");
    EXPECT_EQ(history.GetCaption(QStringLiteral("Wyndle"), true), QStringLiteral("Wyndle*"));
}

TEST_F(DocumentTest, APathWithNonAsciiCharactersSavesAndOpens) {
    // Non-ASCII folder and file names must survive the conversion to file-name bytes, for both
    // writer and reader.
    const QString folder = Path("Lieder äöü ♪");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/Frühling – Ω.Wyndle");
    Record("A");
    Record("B");
    prompts.AnswerFile(FileAnswer{path});
    ASSERT_TRUE(history.SaveHistoryAs());
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(path.toStdString())));

    History opened;
    Configure(opened);
    ASSERT_TRUE(opened.OpenHistory(path));
    EXPECT_EQ(opened.Length(), 2);
    EXPECT_EQ(opened.savePath(), path);
    // No message box on either side.
    EXPECT_TRUE(prompts.MessageTexts().empty());
}

// A record whose line is as long as asked, made of one shared text so that it costs little memory.
class SizedChange : public UndoableChange {
  public:
    // A line of bytes bytes (at least 2 MB).
    explicit SizedChange(int64_t bytes) {
        // 255 copies of one string of 1 Mi units share its data, so the line costs little memory
        // however long it is.
        const QString chunk(1 << 20, u'a');
        args_ = QStringList(255, chunk);
        // rest is what the prefix and the 255 chunks leave; the body is far above 254 bytes, so
        // the line's length form is 5 bytes either way and only the last argument changes.
        const int64_t rest = bytes - QVIOWriter::LineBytes(kPrefix, args_);
        // One more argument of n narrow units takes n + 6 bytes.
        args_.append(QString(static_cast<qsizetype>(rest - 6), u'b'));
        EXPECT_EQ(QVIOWriter::LineBytes(kPrefix, args_), bytes);
    }
    void Redo() override {}
    void Undo() override {}
    void Serialize(QString& prefix, QStringList& args) override {
        prefix = kPrefix;
        args = args_;
    }
    // Never read back: these records are only recorded.
    bool Deserialize(History&, QString&, QStringList&) override { return false; }

  private:
    static inline const QString kPrefix = QStringLiteral("Sized");
    QStringList args_;
};

// The room a document file has is counted exactly: the header and the applied records' lines, and
// the new record's; the redo tail does not count, as recording drops it.
TEST_F(DocumentTest, AnEditIsRefusedWhenTheFileCouldNotHoldIt) {
    const QString tooLarge = QStringLiteral(
        "The document would become too large to save (a document holds at most 256 MB, its undo steps "
        "included). Nothing was changed.");
    Record("X");
    // Measured for a count of 2, the count once the new record is added: header + X + room equals
    // kMaxBytes - 1 and fits, while room + 1 reaches kMaxBytes and is refused.
    const int64_t header = QVIOWriter::LineBytes(QStringLiteral("Wyndle"), {"2", "2", "0", "1"});
    const int64_t room = QVIOWriter::kMaxBytes - 1 - header - QVIOWriter::LineBytes("Test", {"X"});
    auto fits = std::make_shared<SizedChange>(room);
    auto passes = std::make_shared<SizedChange>(room + 1);
    log.clear();
    EXPECT_FALSE(history.Record(passes));
    ExpectErrorBox(0, tooLarge);
    EXPECT_EQ(history.Length(), 1);
    prompts.Clear();

    // Recorded, it leaves no room for the smallest record; undone, it is no more counted.
    EXPECT_TRUE(history.Record(fits));
    EXPECT_TRUE(prompts.Shown().empty());
    EXPECT_EQ(history.Length(), 2);
    auto small = Change(log, "Y");
    log.clear();
    // With fits applied, even a one-letter record goes past the limit.
    EXPECT_FALSE(history.Record(small));
    ExpectErrorBox(0, tooLarge);
    EXPECT_EQ(log, Log{"Box(" + tooLarge.toStdString() + ")"})
        << "a refused record is never applied, and the history raises nothing";
    EXPECT_EQ(history.Length(), 2);
    EXPECT_TRUE(history.CanUndo());
    EXPECT_FALSE(history.CanRedo());
    // Undone, fits becomes redo tail; recording it again drops that tail, so it counts once and
    // Length stays 2.
    history.Undo();
    prompts.Clear();
    EXPECT_TRUE(history.Record(fits));
    EXPECT_TRUE(prompts.Shown().empty());
    EXPECT_EQ(history.Length(), 2);
}

// The room is counted at the same cost however long the history is: each record is measured
// (serialised) once, when it is recorded, or at the first record after it was read from a file;
// undoing, recording over the redo tail and starting again measure nothing twice.
TEST_F(DocumentTest, EveryRecordIsMeasuredOnce) {
    // 40 per batch; each LoggedChange counts its Serialize calls in serialized.
    constexpr int kCount = 40;
    std::vector<std::shared_ptr<LoggedChange>> records;
    const auto recordMore = [&](const std::string& name) {
        for (int i = 0; i < kCount; ++i) {
            records.push_back(Change(log, name + std::to_string(i)));
            ASSERT_TRUE(history.Record(records.back()));
        }
    };
    const auto expectEachMeasuredOnce = [&](const char* when) {
        SCOPED_TRACE(when);
        for (const std::shared_ptr<LoggedChange>& record : records) {
            EXPECT_EQ(record->serialized, 1) << record->name();
        }
    };
    recordMore("a");
    expectEachMeasuredOnce("recorded");
    // Undoing 20 and recording 40 more drops the tail without measuring anything twice.
    for (int i = 0; i < kCount / 2; ++i) {
        history.Undo();
    }
    recordMore("b");
    expectEachMeasuredOnce("recorded after an undo");
    prompts.AnswerMessage(QMessageBox::No);
    // No gives the changes up; the new history measures from nothing.
    history.NewHistory();
    records.clear();
    recordMore("c");
    expectEachMeasuredOnce("recorded after a new document");

    // A document read from its file: its records are measured together at the next record, once.
    prompts.AnswerFile(FileAnswer{Path("long.Wyndle")});
    ASSERT_TRUE(history.SaveHistoryAs());
    ASSERT_TRUE(history.OpenHistory(Path("long.Wyndle")));
    // The loader keeps every record it made, here the 40 read from long.Wyndle.
    const auto& read = std::static_pointer_cast<TestLoader>(history.GetHistoryLoader())->made;
    ASSERT_EQ(read.size(), static_cast<size_t>(kCount));
    // The save serialized the c records again, so they are left out of the next check.
    records.clear();
    recordMore("d");
    expectEachMeasuredOnce("recorded after an open");
    // Measured once, at the first d record, through AppliedRecordBytes.
    for (const std::shared_ptr<LoggedChange>& record : read) {
        EXPECT_EQ(record->serialized, 1) << record->name();
    }
}

// What the history counts for a line is what the writer stores for it: one-byte and two-byte units,
// counts on either side of 254, empty arguments and lines without arguments.
TEST(QVIO, LineBytesAreWhatTheWriterStores) {
    ScriptedPromptService prompts;
    ScopedPromptService installed(prompts);
    qvtest::TempDir dir;
    const QString path = QString::fromStdString((dir.path() / "sizes.bin").string());
    // Cases on either side of each rule: no argument and an empty one, 253 to 255 units around the
    // one-byte length, U+00FF still one byte, one U+0100 making a whole argument two bytes, many
    // short arguments, an empty prefix with a long wide argument.
    const std::vector<std::pair<QString, QStringList>> lines = {
        {"P", {}},
        {"P", {QString()}},
        {"P", {QString(253, u'a')}},
        {"P", {QString(254, u'a')}},
        {"P", {QString(255, u'a')}},
        {"P", {QString(300, u'\u00FF')}},
        {"P", {QString(300, u'a') + QChar(0x100)}},
        {"Q", QStringList(100, QStringLiteral("xy"))},
        {QString(), {QString(80'000, u'\u03A9')}},
    };
    int64_t bytes = 0;
    {
        QVIOWriter writer;
        for (const auto& [prefix, args] : lines) {
            writer.WriteArray(prefix, args);
            bytes += QVIOWriter::LineBytes(prefix, args);
        }
        ASSERT_EQ(writer.Save(path), 0);
    }
    // The summed LineBytes must equal the bytes the library stored before compression.
    EXPECT_EQ(static_cast<int64_t>(DecompressedFile(path).size()), bytes);
}

// One reader and one writer at a time, each emptying its store when it comes and goes.
TEST(QVIO, ReaderAndWriterWorkOnTheLibrarysStores) {
    ScriptedPromptService prompts;
    ScopedPromptService installed(prompts);
    qvtest::TempDir dir;
    const QString path = QString::fromStdString((dir.path() / "io.bin").string());
    // Five units: a letter, a null unit, two above 255 and a letter; the null must not end the
    // string.
    const QString unusual = QString::fromUtf16(u"a\0\u0100\u03A9z", 5);
    {
        QVIOWriter writer;
        // A second writer while one is alive fails the assertion.
        EXPECT_THROW(QVIOWriter(), QVDebug::AssertionFailure);
        writer.WriteArray(QStringLiteral("P"), {unusual, QString()});
        writer.WriteArray(QStringLiteral("Q"), {});
        ASSERT_EQ(writer.Save(path), 0);
    }
    {
        QVIOReader reader;
        // Before Load a reader has nothing to read.
        EXPECT_FALSE(reader.More());
        EXPECT_THROW(QVIOReader(), QVDebug::AssertionFailure);
        ASSERT_EQ(reader.Load(path), 0);
        EXPECT_THROW(reader.Load(path), QVDebug::AssertionFailure);
        EXPECT_EQ(reader.Remaining(), 2);
        QString prefix;
        QStringList args;
        ASSERT_TRUE(reader.ReadArray(prefix, args));
        EXPECT_EQ(prefix, QStringLiteral("P"));
        EXPECT_EQ(args, (QStringList{unusual, QString()}));
        ASSERT_TRUE(reader.ReadArray(prefix, args));
        EXPECT_EQ(prefix, QStringLiteral("Q"));
        EXPECT_TRUE(args.isEmpty());
        EXPECT_FALSE(reader.More());
        EXPECT_THROW(reader.ReadArray(prefix, args), QVDebug::AssertionFailure);
    }
    // The reader emptied the read store when it went.
    EXPECT_EQ(QVLib::SerReadLineCount(), 0);
    // Loaded through the library directly, so the fresh reader's constructor is seen emptying the
    // store.
    ASSERT_EQ(QVLib::SerReadLoad(QFile::encodeName(path).constData()), 0);
    QVIOReader fresh;
    EXPECT_EQ(QVLib::SerReadLineCount(), 0);
    // A missing file gives status 1 and leaves nothing to read.
    EXPECT_EQ(fresh.Load(QString::fromStdString((dir.path() / "missing").string())), 1);
    EXPECT_FALSE(fresh.More());
}

// Arguments of millions of characters (a picture's text), in either unit form, cross to the file and
// back whole, beside short ones.
TEST(QVIO, LongArgumentsArriveWhole) {
    ScriptedPromptService prompts;
    ScopedPromptService installed(prompts);
    qvtest::TempDir dir;
    const QString path = QString::fromStdString((dir.path() / "long.bin").string());
    // Odd and even lengths of millions of units; the first keeps every unit in 1..255 and so the
    // one-byte form, the second draws from the whole 16-bit range.
    QString oneByte(2'500'001, Qt::Uninitialized);
    QString twoBytes(2'200'000, Qt::Uninitialized);
    uint32_t noise = 1;
    // A fixed linear congruential sequence, so every run writes the same text.
    const auto next = [&noise] { return (noise = noise * 1103515245u + 12345u) >> 8; };
    for (QChar& unit : oneByte) {
        unit = QChar(static_cast<char16_t>(1 + next() % 255));
    }
    for (QChar& unit : twoBytes) {
        unit = QChar(static_cast<char16_t>(next() % 0x10000));
    }
    // Long arguments stand beside a short and an empty one.
    const QStringList args = {oneByte, QStringLiteral("x"), twoBytes, QString()};
    {
        QVIOWriter writer;
        writer.WriteArray(QStringLiteral("P"), args);
        writer.WriteArray(QStringLiteral("Q"), {oneByte});
        ASSERT_EQ(writer.Save(path), 0);
    }
    QVIOReader reader;
    ASSERT_EQ(reader.Load(path), 0);
    QString prefix;
    QStringList read;
    ASSERT_TRUE(reader.ReadArray(prefix, read));
    EXPECT_EQ(prefix, QStringLiteral("P"));
    ASSERT_EQ(read.size(), args.size());
    for (qsizetype i = 0; i < args.size(); ++i) {
        // EXPECT_TRUE with index and size, so a failure prints no megabytes of text.
        EXPECT_TRUE(read[i] == args[i]) << i << ": " << read[i].size() << " units";
    }
    ASSERT_TRUE(reader.ReadArray(prefix, read));
    // The second line holds the one-byte text alone.
    EXPECT_TRUE(read == QStringList{oneByte});
}

}  // namespace
