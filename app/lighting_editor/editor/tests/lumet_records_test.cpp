// The lighting document: its number texts, its four records and their loader, and documents saved
// and opened through the real library's line files.

#include <gtest/gtest.h>

#include <QImage>
#include <QStringList>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <ostream>

#include "app/core/persistent_picture.h"
#include "app/history/history.h"
#include "app/lighting_editor/editor/lumet_control.h"
#include "app/lighting_editor/editor/lumet_records.h"
#include "app/lighting_editor/editor/tests/lumet_fixture.h"
#include "app/lighting_editor/simulator/lumet_numbers.h"
#include "app/lighting_editor/simulator/lumet_simulator_control.h"

namespace {

using lumettest::Line;
using lumettest::Segment;
using lumettest::Segments;
using lumettest::SegmentsOf;

// Each case pairs a text with the number Read takes from it. Blanks anywhere are skipped, so " 1 2
// " gives 12. Reading stops at the first character that cannot continue a number: "7abc" gives 7,
// "1,5" gives 1 and "1.2.3" gives 1.2. A dangling exponent is dropped ("12e" gives 12), D counts
// as E, &H and &O read hexadecimal and octal, and a text without digits gives 0.
TEST(LumetNumbers, ReadingTakesTheLeadingNumberLikeTheDocumentsWriteIt) {
    struct Case {
        const char* text;
        double value;
    };
    const Case cases[] = {
        {"300", 300}, {"50.5", 50.5}, {" 1 2 ", 12}, {"\t-7", -7},   {"+5", 5},     {".25", 0.25},
        {"1e2", 100}, {"1D2", 100},   {"2E-1", 0.2}, {"12e", 12},    {"7abc", 7},   {"abc", 0},
        {"", 0},      {".", 0},       {"-", 0},      {"&HFF", 255},  {"&hff", 255}, {"&O17", 15},
        {"&H", 0},    {"&X1", 0},     {"1,5", 1},    {"1.2.3", 1.2}, {"1e-999", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_DOUBLE_EQ(LumetNumbers::Read(QString::fromUtf8(c.text)), c.value);
    }
    // Read lets an exponent past the doubles become infinity, while ReadWhole refuses it and
    // anything outside a 32-bit int such as 3e9. In range, ReadWhole rounds halves to the even
    // neighbour, so 50.5 gives 50 and 51.5 gives 52.
    EXPECT_TRUE(std::isinf(LumetNumbers::Read(QStringLiteral("1e999"))));
    EXPECT_EQ(LumetNumbers::ReadWhole(QStringLiteral("1e999")), std::nullopt);
    EXPECT_EQ(LumetNumbers::ReadWhole(QStringLiteral("3e9")), std::nullopt);
    EXPECT_EQ(LumetNumbers::ReadWhole(QStringLiteral("50.5")), 50);
    EXPECT_EQ(LumetNumbers::ReadWhole(QStringLiteral("51.5")), 52);
}

// Time writes at most fifteen significant digits, strips trailing zeros and drops the zero before
// the point, so 0.25 becomes ".25" and -0.5 becomes "-.5". Very small values take exponent form
// with a two-digit exponent: 1e-7 gives "1e-07".
TEST(LumetNumbers, TimesWriteFifteenDigitsWithoutTrailingZerosOrLeadingZero) {
    struct Case {
        double seconds;
        const char* text;
    };
    const Case cases[] = {{0.25, ".25"}, {1, "1"},      {1.25, "1.25"}, {0.29, ".29"},
                          {2.5, "2.5"},  {0.01, ".01"}, {2.3, "2.3"},   {0, "0"},
                          {-0.5, "-.5"}, {0.3, ".3"},   {12, "12"},     {1e-7, "1e-07"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(LumetNumbers::Time(c.seconds), QString::fromUtf8(c.text));
    }
    // Hex writes uppercase digits with no leading zeros and writes 0 as "0". ReadHex accepts
    // either case and refuses an empty text, a non-hex digit, and nine digits such as "1FFFFFFFF",
    // which pass 32 bits.
    EXPECT_EQ(LumetNumbers::Hex(0xFFFFFF), QStringLiteral("FFFFFF"));
    EXPECT_EQ(LumetNumbers::Hex(0xFF), QStringLiteral("FF"));
    EXPECT_EQ(LumetNumbers::Hex(0), QStringLiteral("0"));
    EXPECT_EQ(LumetNumbers::ReadHex(QStringLiteral("ff0000")), 0xFF0000u);
    EXPECT_EQ(LumetNumbers::ReadHex(QStringLiteral("12G")), std::nullopt);
    EXPECT_EQ(LumetNumbers::ReadHex(QStringLiteral("")), std::nullopt);
    EXPECT_EQ(LumetNumbers::ReadHex(QStringLiteral("1FFFFFFFF")), std::nullopt);
}

// A time whose fifteen digits read back as another number (or as infinity) is written with the
// digits that read back exactly; the others keep their fifteen-digit form.
TEST(LumetNumbers, TimesReadBackAsTheNumberWritten) {
    // kMax and kMin are the largest and smallest normal doubles; with denorm_min they probe the
    // ends of the range, where fifteen digits can round to another double or past the largest one.
    constexpr double kMax = std::numeric_limits<double>::max();
    constexpr double kMin = std::numeric_limits<double>::min();
    struct Case {
        double seconds;
        const char* text;
    };
    // 0.1 + 0.2 at fifteen digits is ".3", which reads back as 0.3, a different double, so the
    // longer ".30000000000000004" is written. 0.28999999999999998 already reads back from ".29"
    // and keeps the short form, and denorm_min keeps fifteen digits because that text reads back
    // as the same smallest double.
    const Case cases[] = {
        {kMax, "1.7976931348623157e+308"},
        {-kMax, "-1.7976931348623157e+308"},
        {kMin, "2.2250738585072014e-308"},
        {std::numeric_limits<double>::denorm_min(), "4.94065645841247e-324"},
        {0.1 + 0.2, ".30000000000000004"},
        {std::nextafter(2.5, 0.0), "2.4999999999999996"},
        {std::nextafter(0.01, 1.0), ".010000000000000002"},
        {1.0000000000000002, "1.0000000000000002"},
        {-std::nextafter(1.0, 0.0), "-.9999999999999999"},
        {123456789012345678.0, "1.2345678901234568e+17"},
        {0.28999999999999998, ".29"},
        {1e308, "1e+308"},
        {1e-300, "1e-300"},
        {-1.5e-7, "-1.5e-07"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const QString text = LumetNumbers::Time(c.seconds);
        EXPECT_EQ(text, QString::fromUtf8(c.text));
        // The check is exact equality, not approximate, so the written text must give back the
        // very same double.
        EXPECT_EQ(LumetNumbers::Read(text), c.seconds);
    }
}

// Fixture that turns a Line (prefix first, then arguments) into the record the loader makes and
// back, so tests compare whole lines.
class LumetRecords : public lumettest::EditorTest {
  protected:
    // Deserializes one line into the record the loader makes for its prefix.
    std::shared_ptr<UndoableChange> Read(const Line& line, bool* accepted) {
        // at(0) throws on an empty Line, so every line passed in must carry its prefix.
        QString prefix = QString::fromStdString(line.at(0));
        QStringList args;
        for (size_t i = 1; i < line.size(); ++i) {
            args << QString::fromStdString(line[i]);
        }
        // The record type comes from the prefix alone. accepted is true only when a record exists
        // and its Deserialize against the fixture's history takes the arguments; for a null record
        // the && skips Deserialize.
        std::shared_ptr<UndoableChange> record = LumetHistoryLoader().Load(prefix);
        *accepted = record && record->Deserialize(history(), prefix, args);
        return record;
    }

    // The line a record writes.
    static Line Written(UndoableChange& record) {
        QString prefix;
        QStringList args;
        // Serialize fills prefix and args by reference; the prefix becomes the Line's first
        // element, and the arguments follow in order.
        record.Serialize(prefix, args);
        Line line{prefix.toStdString()};
        for (const QString& arg : args) {
            line.push_back(arg.toStdString());
        }
        return line;
    }
};

// Both track prefixes give the same type, LumetUndoableTrackChange; the round trips below show it
// writes back the prefix it was read with.
TEST_F(LumetRecords, LoaderKnowsExactlyTheFivePrefixes) {
    LumetHistoryLoader loader;
    EXPECT_NE(dynamic_cast<LumetUndoableTextChange*>(loader.Load(QStringLiteral("LumetText")).get()),
              nullptr);
    EXPECT_NE(dynamic_cast<LumetUndoableTrackChange*>(loader.Load(QStringLiteral("LumetTrackInsert")).get()),
              nullptr);
    EXPECT_NE(dynamic_cast<LumetUndoableTrackChange*>(loader.Load(QStringLiteral("LumetTrackRemove")).get()),
              nullptr);
    EXPECT_NE(dynamic_cast<LumetUndoableTimeChange*>(loader.Load(QStringLiteral("LumetTime")).get()),
              nullptr);
    EXPECT_NE(
        dynamic_cast<LumetUndoableBrightnessChange*>(loader.Load(QStringLiteral("LumetBrightness")).get()),
        nullptr);
    // Matching is exact and case-sensitive: a lowercase name, a shorter stem, a longer name or an
    // empty prefix all give null from this loader.
    for (const char* other : {"lumettext", "Marker", "", "LumetTrack", "LumetTextX"}) {
        EXPECT_EQ(loader.Load(QString::fromUtf8(other)), nullptr) << other;
    }
}

// Every line is read and written again unchanged; the argument-count rules and the checks on what a
// damaged file may hold refuse the others.
TEST_F(LumetRecords, LinesAreReadAndWrittenBackOrRefused) {
    struct Case {
        Line line;
        bool accepted;
        // When written is empty, the expected output is the input line itself; otherwise it is the
        // form the record writes after reading.
        Line written;  // empty: the line itself
    };
    // A text record takes a channel, a name and two values and drops anything after them; channel
    // 0 is taken for a "Sim" setting but refused for "Max Current", and 7 is refused. Track
    // records take a channel, an isOn flag and then triples of position, brightness and time: a
    // count that is not a multiple of three, position 0, a repeated or falling position, an
    // infinite time or channel 9 is refused. Time and brightness records take a channel, isOn,
    // position, old and new.
    const Case cases[] = {
        {{"LumetText", "2", "Max Current", "100", "200"}, true, {}},
        {{"LumetText", "1", "Light Color", "FFFFFF", "FF"}, true, {}},
        {{"LumetText", "1", "No Signal", "Top", "Bottom", "extra"},
         true,
         {"LumetText", "1", "No Signal", "Top", "Bottom"}},
        {{"LumetText", "0", "Sim Background Color", "1,2,3", "4,5,6"}, true, {}},
        {{"LumetText", " 2.4", "Trip Point", "50", "60"}, true, {"LumetText", "2", "Trip Point", "50", "60"}},
        {{"LumetText", "1", "Max Current", "100"}, false, {}},
        {{"LumetText", "0", "Max Current", "100", "200"}, false, {}},
        {{"LumetText", "7", "Hysteresis", "2", "3"}, false, {}},
        {{"LumetText", "1e999", "Sim Light Position", "0,0", "1,1"}, false, {}},
        {{"LumetTrackInsert", "1", "0", "4", "50", "1", "5", "100", ".5"}, true, {}},
        {{"LumetTrackRemove", "6", "1", "1", "0", "2.5"}, true, {}},
        {{"LumetTrackRemove", "1", "2", "1", "50", "1"},
         true,
         {"LumetTrackRemove", "1", "1", "1", "50", "1"}},
        {{"LumetTrackRemove", "1", "-1", "1", "50", "1"},
         true,
         {"LumetTrackRemove", "1", "1", "1", "50", "1"}},
        {{"LumetTrackInsert", "1", "abc", "1", "50.5", ".250"},
         true,
         {"LumetTrackInsert", "1", "0", "1", "50", ".25"}},
        {{"LumetTrackRemove", "1", "0", "1", "50", "1", "2"}, false, {}},
        {{"LumetTrackRemove", "1", "0", "1", "50", "1", "2", "50"}, false, {}},
        {{"LumetTrackRemove", "1", "0", "1", "50"}, false, {}},
        {{"LumetTrackInsert", "1", "0", "2", "50", "1", "2", "50", "1"}, false, {}},
        {{"LumetTrackInsert", "1", "0", "3", "50", "1", "2", "50", "1"}, false, {}},
        {{"LumetTrackInsert", "1", "0", "0", "50", "1"}, false, {}},
        {{"LumetTrackInsert", "1", "0", "1", "50", "1e999"}, false, {}},
        {{"LumetTrackInsert", "9", "0", "1", "50", "1"}, false, {}},
        {{"LumetTime", "2", "1", "3", "1", ".25"}, true, {}},
        {{"LumetTime", "2", "1", "3", "1", "1.25", "x"}, true, {"LumetTime", "2", "1", "3", "1", "1.25"}},
        {{"LumetTime", "2", "1", "3", ".29", "0.2900"}, true, {"LumetTime", "2", "1", "3", ".29", ".29"}},
        {{"LumetTime", "2", "1", "3", "1"}, false, {}},
        {{"LumetTime", "2", "1", "-3", "1", "1"}, false, {}},
        {{"LumetTime", "2", "1", "3", "1", "-1e999"}, false, {}},
        {{"LumetBrightness", "3", "0", "2", "0", "100"}, true, {}},
        {{"LumetBrightness", "3", "0", "2", "50.5", "51.5"},
         true,
         {"LumetBrightness", "3", "0", "2", "50", "52"}},
        {{"LumetBrightness", "3", "0", "2", "0"}, false, {}},
        {{"LumetBrightness", "3", "0", "2", "0", "1e99"}, false, {}},
        {{"LumetBrightness", "-3", "0", "2", "0", "1"}, false, {}},
    };
    // The trace joins the parts with "|" so a failure names the case.
    for (const Case& c : cases) {
        std::string trace;
        for (const std::string& part : c.line) {
            trace += part + "|";
        }
        SCOPED_TRACE(trace);
        bool accepted = false;
        std::shared_ptr<UndoableChange> record = Read(c.line, &accepted);
        // Every prefix in the table is known to the loader, so a null record here means a lost
        // prefix, not a refusal.
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(accepted, c.accepted);
        if (accepted) {
            // The rewritten forms show the normalising: isOn "2" or "-1" is written as "1", "abc"
            // as "0", " 2.4" as channel "2", brightness 50.5 and 51.5 as 50 and 52, and a time
            // "0.2900" or ".250" as ".29" or ".25".
            EXPECT_EQ(Written(*record), c.written.empty() ? c.line : c.written);
        }
    }
}

// A Deserialize that fails part way leaves no field overwritten: the offered channel 1 and isOn 0
// come before the position 0 that is refused, yet the record still writes channel 2, on, position
// 3.
TEST_F(LumetRecords, RefusedLineLeavesTheRecordAsItWas) {
    LumetUndoableTimeChange record;
    record.Initialize(editor, 2, true, 3, 1, 0.25);
    QString prefix = QStringLiteral("LumetTime");
    QStringList args{QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("1"),
                     QStringLiteral("2")};
    EXPECT_FALSE(record.Deserialize(history(), prefix, args));
    EXPECT_EQ(Written(record), (Line{"LumetTime", "2", "1", "3", "1", ".25"}));
}

TEST_F(LumetRecords, BrightnessIsStoredWholeAndTheChannelIsWhatTheEditorReads) {
    LumetUndoableBrightnessChange brightness;
    // Initialize rounds brightnesses the way the reader does: 50.5 goes to 50 and 99.5 to 100,
    // each half to its even neighbour.
    brightness.Initialize(editor, 4, false, 1, 50.5, 99.5);
    EXPECT_EQ(Written(brightness), (Line{"LumetBrightness", "4", "0", "1", "50", "100"}));
    EXPECT_EQ(brightness.Channel(), 4);
    // A brightness record names no property, so PropertyName is an empty string, while Channel
    // gives the channel it was given.
    EXPECT_EQ(brightness.PropertyName(), QString());

    LumetUndoableTextChange text;
    // A text record reads its old value from the editor at Initialize: channel 3's Trip Point is
    // "50" in the fixture's document, so the line carries "50" and then the new "70".
    text.Initialize(editor, 3, QStringLiteral("Trip Point"), QStringLiteral("70"));
    EXPECT_EQ(text.OldValue(), QStringLiteral("50"));
    EXPECT_EQ(text.PropertyName(), QStringLiteral("Trip Point"));
    EXPECT_EQ(Written(text), (Line{"LumetText", "3", "Trip Point", "50", "70"}));
}

TEST_F(LumetRecords, TrackChangesInsertAscendingAndRemoveFromTheTop) {
    LumetTrack* track = editor->Channel(1, false);
    auto seed = std::make_shared<LumetUndoableTrackChange>();
    // Six segments go in at positions 1 to 6 with brightnesses 10 to 60 and times 0.1 to 0.6.
    seed->InitializeGroup(editor, true, 1, false, {1, 2, 3, 4, 5, 6}, {10, 20, 30, 40, 50, 60},
                          {0.1, 0.2, 0.3, 0.4, 0.5, 0.6});
    // Record applies the change at once, as the count check right after shows.
    history().Record(seed);
    ASSERT_EQ(track->GetTrackCount(), 6);

    auto removal = std::make_shared<LumetUndoableTrackChange>();
    // Removing positions 2 and 5 leaves 10, 30, 40 and 60. Taking 5 first keeps 2 naming the
    // original second segment; removed the other way round, position 5 would by then hold the
    // original sixth, 60. Undo puts them back in ascending order for the same reason.
    removal->InitializeGroup(editor, false, 1, false, {2, 5}, {20, 50}, {0.2, 0.5});
    history().Record(removal);
    EXPECT_EQ(SegmentsOf(track), (Segments{{10, 0.1}, {30, 0.3}, {40, 0.4}, {60, 0.6}}));
    history().Undo();
    EXPECT_EQ(SegmentsOf(track),
              (Segments{{10, 0.1}, {20, 0.2}, {30, 0.3}, {40, 0.4}, {50, 0.5}, {60, 0.6}}));

    // A record naming segments the track does not have changes nothing and is not kept.
    auto beyond = std::make_shared<LumetUndoableTrackChange>();
    // Positions 7 and 9 lie past a six-segment track. Record throws LumetRecordError, the track
    // keeps six segments, and the length stays 2, the seed and the undone removal, which still
    // counts.
    beyond->InitializeGroup(editor, true, 1, false, {7, 9}, {1, 1}, {1, 1});
    EXPECT_THROW(history().Record(beyond), LumetRecordError);
    EXPECT_EQ(track->GetTrackCount(), 6);
    EXPECT_EQ(history().Length(), 2);
}

// The document written by the editor is the file read, byte for byte, with every prefix in it.
TEST_F(LumetRecords, DocumentsAreReadAndWrittenBackByteForByte) {
    // In each file here the header's first two numbers match the record count and how many of them
    // are applied: 11 records, the first 10 applied. The Marker line is a record of another kind
    // that is kept and written back too.
    const std::vector<Line> lines = {
        {"Lumet", "11", "10", "0", "1"},
        {"LumetTrackInsert", "1", "0", "1", "50", "1", "2", "100", ".25"},
        {"LumetTime", "1", "0", "2", ".25", "1.25"},
        {"LumetBrightness", "1", "0", "1", "50", "75"},
        {"LumetText", "2", "Max Current", "100", "200"},
        {"LumetText", "1", "Light Color", "FFFFFF", "FF"},
        {"LumetTrackRemove", "1", "0", "1", "75", "1"},
        {"LumetTrackInsert", "3", "1", "1", "100", ".29"},
        {"LumetText", "5", "No Signal", "Top", "Bottom"},
        {"Marker", "Nothing"},
        {"LumetTrackInsert", "6", "0", "1", "100", "2.5"},
        {"LumetText", "4", "Hysteresis", "2", "9"},
    };
    const QString original = Path("original.lumet");
    lumettest::WriteLines(original, lines);
    ASSERT_TRUE(history().OpenHistory(original));
    // A successful open shows no message.
    EXPECT_TRUE(prompts.MessageTexts().empty());

    // On channel 1 off, segments 50 and 100 are inserted, segment 2's time goes from .25 to 1.25,
    // segment 1's brightness goes from 50 to 75, and removing segment 1 leaves {100, 1.25}.
    EXPECT_EQ(SegmentsOf(editor->Channel(1, false)), (Segments{{100, 1.25}}));
    EXPECT_EQ(SegmentsOf(editor->Channel(3, true)), (Segments{{100, 0.29}}));
    EXPECT_EQ(SegmentsOf(editor->Channel(6, false)), (Segments{{100, 2.5}}));
    EXPECT_EQ(editor->data(2, QStringLiteral("Max Current")), QStringLiteral("200"));
    EXPECT_EQ(editor->data(1, QStringLiteral("Light Color")), QStringLiteral("FF"));
    EXPECT_EQ(editor->data(5, QStringLiteral("No Signal")), QStringLiteral("Bottom"));
    // The last record is the redo tail: not applied.
    EXPECT_EQ(editor->data(4, QStringLiteral("Hysteresis")), QStringLiteral("2"));
    EXPECT_TRUE(history().CanRedo());

    const QString copy = Path("copy.lumet");
    ASSERT_TRUE(SaveAs(copy));
    // The save writes back every record, the unapplied tail and the Marker line included, and the
    // decompressed bytes match the original, not just the parsed lines.
    EXPECT_EQ(lumettest::ReadLines(copy), lines);
    EXPECT_EQ(lumettest::DecompressedFile(copy), lumettest::DecompressedFile(original));
}

// Pictures of the simulator travel as their text: each one opened is shown, undone and redone to the
// picture before and after it, reads back as the text the library writes for it, and is written
// back exactly as the document had it.
TEST_F(LumetRecords, DocumentsWithPicturesShowTheRightPictureThroughUndoAndRedoAndAreWrittenBackAsRead) {
    // Four solid pictures of distinct sizes and colours let each state be recognised by its size
    // and corner pixel.
    const auto picture = [](int width, int height, QRgb colour) {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(colour);
        return LumetSimulatorControl::PictureText(image).toStdString();
    };
    const std::string red = picture(5, 4, qRgb(250, 10, 10));
    const std::string green = picture(3, 3, qRgb(10, 250, 10));
    const std::string blue = picture(6, 2, qRgb(10, 10, 250));
    const std::string white = picture(7, 7, qRgb(255, 255, 255));
    // A text this system does not write, that reads as the red picture all the same.
    const std::string redAsWritten = red + "==";
    // Four records, three applied, so the white background is the redo tail. The last record's old
    // text is red, not redAsWritten.
    const std::vector<Line> lines = {
        {"Lumet", "4", "3", "0", "1"},
        {"LumetText", "0", "Sim Background Image", "", redAsWritten},
        {"LumetText", "1", "Sim Light Image", "", green},
        {"LumetText", "1", "Sim Light Image", green, blue},
        {"LumetText", "0", "Sim Background Image", red, white},
    };
    const QString original = Path("pictures.lumet");
    lumettest::WriteLines(original, lines);
    ASSERT_TRUE(history().OpenHistory(original));
    EXPECT_TRUE(prompts.MessageTexts().empty());

    LumetSimulatorControl* view = editor->Simulator();
    PersistentPicture* plane = view->PlanePicture();
    PersistentPicture* light = view->LightPicture(1);
    const auto background = [&] {
        return editor->data(0, QStringLiteral("Sim Background Image")).toStdString();
    };
    const auto lightText = [&] { return editor->data(1, QStringLiteral("Sim Light Image")).toStdString(); };
    // The bottom-right pixel is ORed with an opaque alpha so only its colour is compared.
    const auto shows = [&](QSize planeSize, QRgb planeColour, QSize lightSize) {
        EXPECT_EQ(plane->size(), planeSize);
        EXPECT_EQ(plane->Picture().pixel(planeSize.width() - 1, planeSize.height() - 1) | 0xFF000000u,
                  planeColour);
        EXPECT_EQ(light->size(), lightSize);
    };
    shows(QSize(5, 4), qRgb(250, 10, 10), QSize(6, 2));
    // Though the first record set redAsWritten, the setting reads as red: the editor holds the
    // text the library writes for the picture.
    EXPECT_EQ(background(), red);
    EXPECT_EQ(lightText(), blue);

    history().Undo(true);
    shows(QSize(5, 4), qRgb(250, 10, 10), QSize(3, 3));
    EXPECT_EQ(lightText(), green);
    history().Undo(true);
    // With an empty text, the light picture is 25 by 25.
    shows(QSize(5, 4), qRgb(250, 10, 10), QSize(25, 25));
    EXPECT_EQ(lightText(), "");
    history().Redo(true);
    history().Redo(true);
    shows(QSize(5, 4), qRgb(250, 10, 10), QSize(6, 2));
    EXPECT_EQ(lightText(), blue);
    // Redoing the tail shows the 7 by 7 white plane; undoing it restores red, its old text.
    history().Redo(true);
    shows(QSize(7, 7), qRgb(255, 255, 255), QSize(6, 2));
    EXPECT_EQ(background(), white);
    history().Undo(true);
    shows(QSize(5, 4), qRgb(250, 10, 10), QSize(6, 2));
    EXPECT_EQ(background(), red);

    // A change made now takes the text the library writes as its old text.
    auto change = std::make_shared<LumetUndoableTextChange>();
    // The old value comes from the editor's setting, so it is the library's red, not redAsWritten.
    change->Initialize(editor, 0, QStringLiteral("Sim Background Image"), QString::fromStdString(white));
    EXPECT_EQ(change->OldValue().toStdString(), red);

    const QString copy = Path("pictures-copy.lumet");
    ASSERT_TRUE(SaveAs(copy));
    // The records keep the texts they were read with, so the saved file still has redAsWritten in
    // its first record and matches the original byte for byte.
    EXPECT_EQ(lumettest::ReadLines(copy), lines);
    EXPECT_EQ(lumettest::DecompressedFile(copy), lumettest::DecompressedFile(original));

    // Opened again over the open document, the copy shows the same.
    ASSERT_TRUE(history().OpenHistory(copy));
    shows(QSize(5, 4), qRgb(250, 10, 10), QSize(6, 2));
    EXPECT_EQ(background(), red);
}

// A damaged line refuses the whole file with the deserialization message; the document opened before
// stays as it was.
TEST_F(LumetRecords, DamagedDocumentLeavesTheOpenDocument) {
    const QString good = Path("good.lumet");
    // The good document inserts one segment, brightness 40 and time 1, in channel 2's isOn track.
    lumettest::WriteLines(good,
                          {{"Lumet", "1", "1", "0", "1"}, {"LumetTrackInsert", "2", "1", "1", "40", "1"}});
    ASSERT_TRUE(history().OpenHistory(good));

    // Each second line fails in Deserialize: channel 0 for a track, a repeated position 2,
    // position 0 for a time, brightness 1e400, or text channel 9.
    const std::vector<Line> damaged[] = {
        {{"Lumet", "1", "1", "0", "1"}, {"LumetTrackInsert", "0", "1", "1", "40", "1"}},
        {{"Lumet", "1", "1", "0", "1"}, {"LumetTrackInsert", "1", "1", "2", "40", "1", "2", "40", "1"}},
        {{"Lumet", "1", "1", "0", "1"}, {"LumetTime", "1", "1", "0", "1", "2"}},
        {{"Lumet", "1", "1", "0", "1"}, {"LumetBrightness", "1", "1", "1", "1", "1e400"}},
        {{"Lumet", "1", "1", "0", "1"}, {"LumetText", "9", "Trip Point", "1", "2"}},
    };
    for (const std::vector<Line>& file : damaged) {
        SCOPED_TRACE(file[1][0] + " " + file[1][1]);
        prompts.Clear();
        const QString path = Path("damaged.lumet");
        lumettest::WriteLines(path, file);
        EXPECT_FALSE(history().OpenHistory(path));
        EXPECT_EQ(prompts.MessageTexts(), (std::vector<QString>{QStringLiteral(
                                              "Can't understand the file format (deserialization error).")}));
        // The refused open keeps the good document's save path and its channel 2 segment.
        EXPECT_EQ(history().savePath(), good);
        EXPECT_EQ(SegmentsOf(editor->Channel(2, true)), (Segments{{40, 1}}));
    }

    // Segments that do not exist when the file is replayed fail the open too, without an assertion.
    prompts.Clear();
    const QString missing = Path("missing.lumet");
    // A time change of segment 3 on an empty track is read but cannot be replayed, so the message
    // lacks "(deserialization error)".
    lumettest::WriteLines(missing, {{"Lumet", "1", "1", "0", "1"}, {"LumetTime", "1", "0", "3", "1", "2"}});
    EXPECT_FALSE(history().OpenHistory(missing));
    EXPECT_EQ(prompts.MessageTexts(),
              (std::vector<QString>{QStringLiteral("Can't understand the file format.")}));
}

}  // namespace

namespace {

// A "LumetTrackInsert" line of count segments from position first on, each of brightness 50 and 1 s.
Line InsertLine(const char* channel, const char* isOn, int first, int count) {
    // Positions climb by one from first, so every group meets the rising-position rule.
    Line line{"LumetTrackInsert", channel, isOn};
    for (int i = 0; i < count; ++i) {
        line.push_back(std::to_string(first + i));
        line.push_back("50");
        line.push_back("1");
    }
    return line;
}

Line RemoveLine(const char* channel, const char* isOn, int first, int count) {
    // The same triples under the removal prefix; after an InsertLine with the same arguments, this
    // takes that group out again.
    Line line = InsertLine(channel, isOn, first, count);
    line[0] = "LumetTrackRemove";
    return line;
}

// A file whose records name segments that do not exist at their turn of the replay, or whose tracks
// would hold more segments than the limit at some point, is refused while it is read: the open
// document stays with its path, its records and its unsaved change.
TEST_F(LumetRecords, UnreplayableDocumentLeavesTheOpenDocumentWithItsChanges) {
    const QString good = Path("good.lumet");
    lumettest::WriteLines(good,
                          {{"Lumet", "1", "1", "0", "1"}, {"LumetTrackInsert", "2", "1", "1", "40", "1"}});
    ASSERT_TRUE(history().OpenHistory(good));
    // A time change of channel 2 on, segment 1, from 1 to 2 is recorded, leaving the document
    // dirty with two records.
    auto change = std::make_shared<LumetUndoableTimeChange>();
    change->Initialize(editor, 2, true, 1, 1, 2);
    history().Record(change);
    ASSERT_TRUE(history().SaveDirty());

    struct Case {
        const char* what;
        std::vector<Line> file;
        bool pastTheLimit = false;
    };
    // In the limit cases the total across all tracks passes 10,000 at some moment: 10001 in one
    // record; 5000 plus 5001 before the removal brings it back to 5000; or 10000 applied plus one
    // more in the redo tail.
    const Case cases[] = {
        {"time of segment 3 of an empty track",
         {{"Lumet", "1", "1", "0", "1"}, {"LumetTime", "1", "0", "3", "1", "2"}}},
        {"removal of a missing segment",
         {{"Lumet", "1", "1", "0", "1"}, {"LumetTrackRemove", "1", "0", "1", "50", "1"}}},
        {"insertion past the end",
         {{"Lumet", "1", "1", "0", "1"}, {"LumetTrackInsert", "1", "0", "2", "50", "1"}}},
        {"second segment of a group past the end",
         {{"Lumet", "1", "1", "0", "1"}, {"LumetTrackInsert", "1", "0", "1", "50", "1", "3", "50", "1"}}},
        // The open document has this segment; the file's replay starts from an empty one.
        {"segment only the open document has",
         {{"Lumet", "1", "1", "0", "1"}, {"LumetBrightness", "2", "1", "1", "40", "90"}}},
        {"removal beyond the segments inserted before",
         {{"Lumet", "2", "2", "0", "1"}, InsertLine("4", "0", 1, 2), RemoveLine("4", "0", 2, 2)}},
        // The user can redo the tail, so it is followed too.
        {"redo tail naming a missing segment",
         {{"Lumet", "2", "1", "0", "1"}, InsertLine("1", "0", 1, 1), {"LumetTime", "1", "0", "2", "1", "2"}}},
        // Refused for the limit, which the message names.
        {"more segments than the limit in one record",
         {{"Lumet", "1", "0", "0", "1"}, InsertLine("1", "0", 1, 10001)},
         true},
        {"more segments than the limit in all tracks for a while",
         {{"Lumet", "3", "3", "0", "1"},
          InsertLine("1", "0", 1, 5000),
          InsertLine("6", "1", 1, 5001),
          RemoveLine("6", "1", 1, 5001)},
         true},
        {"more segments than the limit in the redo tail only",
         {{"Lumet", "2", "1", "0", "1"}, InsertLine("3", "1", 1, 10000), InsertLine("5", "0", 1, 1)},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        prompts.Clear();
        const QString path = Path("unreplayable.lumet");
        lumettest::WriteLines(path, c.file);
        // The dirty document asks about saving before the file is read; this answer declines, so
        // the prompt precedes the refusal in the messages.
        prompts.AnswerMessage(QMessageBox::No);  // the changes are not saved first
        EXPECT_FALSE(history().OpenHistory(path));
        const QString refusal = c.pastTheLimit ? QStringLiteral(
                                                     "Can't open the file: its tracks hold more than 10,000 "
                                                     "segments at some point of its history. A lighting "
                                                     "program can hold at most 10,000 segments in all.")
                                               : QStringLiteral("Can't understand the file format.");
        EXPECT_EQ(prompts.MessageTexts(),
                  (std::vector<QString>{
                      QStringLiteral("Changes have been made. Would you like to save them?"), refusal}));
        // Nothing from the refused file stays applied: the path, the dirty state, both records,
        // channel 2's time 2 and channel 1's empty track are as before.
        EXPECT_EQ(history().savePath(), good);
        EXPECT_TRUE(history().SaveDirty());
        EXPECT_EQ(history().Length(), 2);
        EXPECT_EQ(SegmentsOf(editor->Channel(2, true)), (Segments{{40, 2}}));
        EXPECT_EQ(editor->Channel(1, false)->GetTrackCount(), 0);
    }
    // What stayed is the document: its undo still works.
    history().Undo();
    EXPECT_EQ(SegmentsOf(editor->Channel(2, true)), (Segments{{40, 1}}));
}

// Records that reach the edges of their tracks at their turn open, and save back line for line.
TEST_F(LumetRecords, DocumentAtTheEdgesOfItsTracksRoundTrips) {
    // Eight records, five applied. Inserting 1 to 4, changing 4's time to .5 and removing 1 and 4,
    // then 1 and 2, ends with an empty track.
    const std::vector<Line> lines = {
        {"Lumet", "8", "5", "0", "1"},
        // 1, 2, 3 into an empty track: each one past the end as it is then.
        {"LumetTrackInsert", "1", "0", "1", "10", "1", "2", "20", "1", "3", "30", "1"},
        {"LumetTrackInsert", "1", "0", "4", "40", "1"},
        {"LumetTime", "1", "0", "4", "1", ".5"},
        {"LumetTrackRemove", "1", "0", "1", "10", "1", "4", "40", ".5"},
        {"LumetTrackRemove", "1", "0", "1", "20", "1", "2", "30", "1"},
        // The redo tail: the segment it changes exists only after the tail's own insertion.
        {"LumetTrackInsert", "1", "0", "1", "60", "1"},
        {"LumetBrightness", "1", "0", "1", "60", "70"},
        {"LumetTrackRemove", "1", "0", "1", "70", "1"},
    };
    const QString original = Path("edges.lumet");
    lumettest::WriteLines(original, lines);
    ASSERT_TRUE(history().OpenHistory(original));
    EXPECT_TRUE(prompts.MessageTexts().empty());
    EXPECT_EQ(editor->Channel(1, false)->GetTrackCount(), 0);
    // The two redos insert 60 and change it to 70; undoing both returns to the opened state before
    // saving.
    history().Redo();
    history().Redo();
    EXPECT_EQ(SegmentsOf(editor->Channel(1, false)), (Segments{{70, 1}}));
    history().Undo();
    history().Undo();

    const QString copy = Path("edges-copy.lumet");
    ASSERT_TRUE(SaveAs(copy));
    EXPECT_EQ(lumettest::ReadLines(copy), lines);
    history().NewHistory();
    ASSERT_TRUE(history().OpenHistory(copy));
    // Length counts all eight records, applied or not.
    EXPECT_EQ(history().Length(), 8);
    EXPECT_TRUE(history().CanRedo());
    EXPECT_EQ(editor->Channel(1, false)->GetTrackCount(), 0);
}

// What a record holds: its line for the whole numbers and texts, which it writes as they are, and its
// times as numbers.
struct Held {
    Line written;
    std::vector<double> times;
    bool operator==(const Held&) const = default;
};

// gtest shows Held values through PrintTo; 17 significant digits are enough to tell any two
// doubles apart.
void PrintTo(const Held& held, std::ostream* out) {
    for (const std::string& part : held.written) {
        *out << part << "|";
    }
    char buffer[32];
    for (const double time : held.times) {
        std::snprintf(buffer, sizeof buffer, " %.17g", time);
        *out << buffer;
    }
}

class LumetDocumentNumbers : public LumetRecords {
  protected:
    // On refusal this records a failure and returns an empty Held. Times come from Times() for a
    // track record and from the old and new times for a time record; other kinds hold none.
    Held HeldBy(const Line& line) {
        bool accepted = false;
        const std::shared_ptr<UndoableChange> record = Read(line, &accepted);
        EXPECT_TRUE(accepted);
        if (!accepted) {
            return {};
        }
        Held held{Written(*record), {}};
        if (const auto* track = dynamic_cast<const LumetUndoableTrackChange*>(record.get())) {
            held.times = track->Times();
        } else if (const auto* time = dynamic_cast<const LumetUndoableTimeChange*>(record.get())) {
            held.times = {time->OldTime(), time->NewTime()};
        }
        return held;
    }

    // What the open document shows of the tracks and settings a case can change.
    std::vector<std::string> Shown() {
        std::vector<std::string> shown;
        for (const bool isOn : {false, true}) {
            // Each segment prints as its whole brightness and its time at 17 digits, so any change
            // to a time shows.
            for (const Segment& segment : SegmentsOf(editor->Channel(1, isOn))) {
                char buffer[64];
                std::snprintf(buffer, sizeof buffer, "%d %.17g", segment.first, segment.second);
                shown.emplace_back(buffer);
            }
        }
        // The settings of each channel from 1 to kChannelCount follow, as the editor reads them.
        for (int32_t channel = 1; channel <= LumetControl::kChannelCount; ++channel) {
            for (const char* name :
                 {"Max Current", "Trip Point", "Hysteresis", "Turn Off Point", "Light Color", "No Signal",
                  "Sim Light Position", "Sim Background Color"}) {
                shown.push_back(editor->data(channel, QString::fromUtf8(name)).toStdString());
            }
        }
        return shown;
    }
};

// Every record a document may hold with extreme numbers in it either refuses the file when it is
// opened, or opens, saves and opens again to the same records and the same document: a number the
// reader took is written so that it reads back.
TEST_F(LumetDocumentNumbers, EveryRecordOpenedSavesToADocumentThatOpensTheSame) {
    // Times as a document may spell them; the reader refuses only those beyond the doubles.
    const char* const acceptedTimes[] = {
        "1.7976931348623157e308",  // the largest double
        "-1.7976931348623157e308",
        "2.2250738585072014e-308",  // the smallest normal double
        "4.9406564584124654e-324",  // the smallest double
        "-4.9406564584124654e-324",
        "1e-400",  // below every double: 0
        "0.30000000000000004",
        "0.28999999999999998",
        "2.4999999999999996",
        "0.0099999999999999985",
        "1.2345678901234567890123456789",
        "123456789012345678901234567890",
        "-0",
        "-2.5",
        "&HFFFFFFFF",
        " 2 . 4 9 9 9 9 9 9 9 9 9 9 9 9 9 9 9 9 6 ",
        "1D308",
        "nan",  // no number: 0
        "inf",
        "-Infinity",
    };
    // "1.79769313486232e+308" is the largest double cut to fifteen digits; it is beyond that
    // double and reads as infinity, which is why Time writes seventeen digits for kMax.
    const char* const refusedTimes[] = {"1e999", "1.79769313486232e+308", "-1e309"};

    std::vector<Line> accepted;
    std::vector<Line> refused;
    for (const char* t : acceptedTimes) {
        // Each time is tried in a two-segment insertion, a removal, both times of a time change,
        // and the new time on the isOn track.
        accepted.push_back({"LumetTrackInsert", "1", "0", "1", "50", t, "3", "60", t});
        accepted.push_back({"LumetTrackRemove", "1", "0", "1", "50", t});
        accepted.push_back({"LumetTime", "1", "0", "1", t, t});
        accepted.push_back({"LumetTime", "1", "1", "1", "1", t});
    }
    for (const char* t : refusedTimes) {
        refused.push_back({"LumetTrackInsert", "1", "0", "1", "50", t});
        refused.push_back({"LumetTime", "1", "0", "1", "1", t});
    }
    // Whole numbers round halves to even: 2147483646.5 goes to 2147483646, 0.49999999999999994 to
    // 0 and 100.50000000000001 to 101, while any nonzero isOn such as 1e308 reads as on.
    const std::vector<Line> others = {
        // Whole numbers: brightness, position, channel, isOn.
        {"LumetBrightness", "1", "0", "1", "2147483647", "-2147483648"},
        {"LumetBrightness", "1", "1", "1", "2147483646.5", "-2147483648.4999"},
        {"LumetBrightness", "1", "0", "1", "1e-400", "nan"},
        {"LumetBrightness", "1", "0", "1", "0.49999999999999994", "100.50000000000001"},
        {"LumetTrackInsert", "1", "0", "1.4999999999999998", "2147483647", "1", "2", "-2147483648", "1"},
        {"LumetTrackInsert", "1.0000000000000002", "1e308", "&H1", "-7", ".5"},
        {"LumetTrackRemove", "0.5000000000000001", "4.9406564584124654e-324", "1", "50", "1"},
        {"LumetTime", "1", "-0", "1", "1", "2"},
        // Settings are texts: kept and written as they stand, whatever number they spell.
        {"LumetText", "1", "Max Current", "1.7976931348623157e308", "-4.9406564584124654e-324"},
        {"LumetText", "2", "Trip Point", "1e999", "0.30000000000000004"},
        {"LumetText", "3", "Hysteresis", "-1e999", "123456789012345678901234567890"},
        {"LumetText", "4", "Turn Off Point", "nan", "&HFFFFFFFF"},
        {"LumetText", "5", "No Signal", "1e308", "-0"},
        {"LumetText", "6", "Light Color", "FFFFFFFFFFFFFFFFF", "-1"},
        {"LumetText", "1", "Light Color", "0", "FFFFFF"},
        // A simulator setting that does not read changes nothing: both texts are such, so that an undo
        // and a redo change nothing either.
        {"LumetText", "0", "Sim Background Color", "-1,0,256", "1.7976931348623157e308,0,1e-400"},
        {"LumetText", "0", "Sim Background Color", "0,0,0", "254.5,0.49999999999999994,1e-400"},
        {"LumetText", "1", "Sim Light Position", "0,0", "2147483647,-2147483648"},
        {"LumetText", "2", "Sim Light Position", "2147483648,0", "1.7976931348623157e308,-1e999"},
        {"LumetText", "2147483647", "Sim Light Position", "0,0", "1,1"},
        {"LumetText", "-2147483648", "Sim Background Color", "0,0,0", "1,1,1"},
        {"LumetText", "0", "Sim Light Position [All]", "", "1,2;3,4;5,6;7,8;9,10;11,12"},
    };
    accepted.insert(accepted.end(), others.begin(), others.end());
    // 2147483647.5 rounds to the even 2147483648, one past int's largest, and -2147483649 lies
    // below its smallest, so both are refused, like channel 2147483648.
    refused.push_back({"LumetBrightness", "1", "0", "1", "1", "2147483647.5"});
    refused.push_back({"LumetBrightness", "1", "0", "1", "1", "-2147483649"});
    refused.push_back({"LumetText", "2147483648", "Sim Light Position", "0,0", "1,1"});

    // Each record follows two segments in both of channel 1's tracks, so that it has its segments.
    const Line seedTop{"LumetTrackInsert", "1", "0", "1", "50", "1", "2", "50", "1"};
    const Line seedBottom{"LumetTrackInsert", "1", "1", "1", "50", "1", "2", "50", "1"};
    const QString original = Path("original.lumet");
    const QString saved = Path("saved.lumet");
    const QString again = Path("again.lumet");
    for (const Line& line : accepted) {
        std::string trace;
        for (const std::string& part : line) {
            trace += part + "|";
        }
        SCOPED_TRACE(trace);
        prompts.Clear();
        // Each case starts from an empty document rather than the previous case's.
        history().NewHistory();
        lumettest::WriteLines(original, {{"Lumet", "3", "3", "0", "1"}, seedTop, seedBottom, line});
        ASSERT_TRUE(history().OpenHistory(original));
        const std::vector<std::string> shown = Shown();
        ASSERT_TRUE(SaveAs(saved));

        history().NewHistory();
        ASSERT_TRUE(history().OpenHistory(saved));
        EXPECT_TRUE(prompts.MessageTexts().empty());
        EXPECT_EQ(Shown(), shown);
        const std::vector<Line> lines = lumettest::ReadLines(saved);
        // The saved file holds the header, the two seeds and the record.
        ASSERT_EQ(lines.size(), 4u);
        // The saved line may spell a number differently, such as "0.30000000000000004" as
        // ".30000000000000004", but must hold the same values.
        EXPECT_EQ(HeldBy(lines[3]), HeldBy(line));
        // Undone and redone, the record sets what it set when it was opened.
        history().Undo();
        history().Redo();
        EXPECT_EQ(Shown(), shown);

        // Written again, the document is the same file.
        ASSERT_TRUE(SaveAs(again));
        EXPECT_EQ(lumettest::ReadLines(again), lines);
    }

    for (const Line& line : refused) {
        SCOPED_TRACE(line.back());
        prompts.Clear();
        lumettest::WriteLines(original, {{"Lumet", "3", "3", "0", "1"}, seedTop, seedBottom, line});
        // Each refused line fails the open with the deserialization message.
        EXPECT_FALSE(history().OpenHistory(original));
        EXPECT_EQ(prompts.MessageTexts(), (std::vector<QString>{QStringLiteral(
                                              "Can't understand the file format (deserialization error).")}));
    }
}

}  // namespace
