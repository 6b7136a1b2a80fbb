// The PWM undo record and its loader, on a real editor.

#include <gtest/gtest.h>

#include <QStringList>
#include <memory>

#include "app/history/history.h"
#include "app/pwm_editor/wyndle_control.h"
#include "app/pwm_editor/wyndle_undoable_pwm_change.h"

namespace {

std::vector<int> Samples(const QVBuffer& program) {
    std::vector<int> samples;
    for (int32_t i = 1; i <= program.Length(); ++i) {
        samples.push_back(program.data(i));
    }
    return samples;
}

// Each case runs ReadSample on the text and expects the leading number rounded to a whole sample,
// or nothing. "2.5" gives 2 but "3.5" gives 4, so halves go to the even neighbour. "254.5" gives
// 254 but "255.5" is refused, so the 0..255 range is checked after rounding. "0x10" stops at the x
// and reads 0. "1e2" reads 100, "12e" reads 12, and "1e999" is refused.
TEST(WyndleRecords, SampleTextsReadAsTheLeadingNumberWithinTheByteRange) {
    struct Case {
        const char* text;
        std::optional<int32_t> sample;
    };
    const Case cases[] = {
        {"200", 200}, {"0", 0},       {"255", 255}, {"  7", 7},  {"12abc", 12},    {"2.5", 2},
        {"3.5", 4},   {"254.5", 254}, {"-0.4", 0},  {"+5", 5},   {"1e2", 100},     {"12e", 12},
        {"abc", {}},  {"", {}},       {" ", {}},    {"256", {}}, {"255.5", {}},    {"-1", {}},
        {".", {}},    {"1e999", {}},  {"-", {}},    {"+-5", {}}, {"\xC2\xBD", {}}, {"0x10", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(WyndlePWM::ReadSample(QString::fromUtf8(c.text)), c.sample);
    }
}

// Serialize writes the prefix "WyndlePWM" and the value as one decimal argument. Deserialize reads
// it back. It refuses a missing argument, a non-number, a value above 255, a negative value, and
// any history that is not one of an editor's program histories.
TEST(WyndleRecords, SerializeAndDeserializeOneLine) {
    WyndleControl editor;
    History& history = *editor.ProgramHistory(0);
    for (int32_t value : {7, 0, 255}) {
        WyndleUndoablePWMChange change;
        change.Initialize(&editor, value);
        QString prefix;
        QStringList args;
        change.Serialize(prefix, args);
        EXPECT_EQ(prefix, QStringLiteral("WyndlePWM"));
        EXPECT_EQ(args, QStringList{QString::number(value)});

        WyndleUndoablePWMChange read;
        // The history comes from editor.ProgramHistory(0) because Deserialize reaches its program
        // through the editor the history is placed on.
        ASSERT_TRUE(read.Deserialize(history, prefix, args));
        EXPECT_EQ(read.Value(), value);
    }

    struct Refused {
        const char* what;
        QStringList args;
    };
    for (const Refused& r : {Refused{"no argument", {}}, Refused{"not a number", {"abc"}},
                             Refused{"above a byte", {"300"}}, Refused{"negative", {"-3"}}}) {
        SCOPED_TRACE(r.what);
        WyndleUndoablePWMChange read;
        QString prefix = QStringLiteral("WyndlePWM");
        QStringList args = r.args;
        EXPECT_FALSE(read.Deserialize(history, prefix, args));
    }

    // A history that is not placed on a PWM editor has no program to give the record.
    History stray;
    WyndleUndoablePWMChange read;
    QString prefix = QStringLiteral("WyndlePWM");
    QStringList args{"5"};
    EXPECT_FALSE(read.Deserialize(stray, prefix, args));
}

// Load matches the prefix exactly and is case-sensitive. A changed letter case, an empty prefix or
// a trailing space each yields nullptr.
TEST(WyndleRecords, TheLoaderKnowsOnlyItsExactPrefix) {
    WyndleHistoryLoader loader;
    EXPECT_NE(std::dynamic_pointer_cast<WyndleUndoablePWMChange>(loader.Load(QStringLiteral("WyndlePWM"))),
              nullptr);
    for (const char* prefix : {"wyndlepwm", "WYNDLEPWM", "Marker", "", "WyndlePWM "}) {
        SCOPED_TRACE(prefix);
        EXPECT_EQ(loader.Load(QString::fromLatin1(prefix)), nullptr);
    }
}

// Record applies each change at once, appending 1, 2 and 3 to program 0, because currentProgram
// starts at 0. Two undos remove 3 then 2, and one redo puts 2 back. Program 1 is never touched.
TEST(WyndleRecords, UndoTakesBackTheNewestSamples) {
    WyndleControl editor;
    History& history = *editor.ProgramHistory(0);
    for (int32_t value : {1, 2, 3}) {
        auto change = std::make_shared<WyndleUndoablePWMChange>();
        change->Initialize(&editor, value);
        history.Record(change);
    }
    EXPECT_EQ(Samples(editor.Program(0)), (std::vector<int>{1, 2, 3}));
    history.Undo();
    history.Undo();
    EXPECT_EQ(Samples(editor.Program(0)), (std::vector<int>{1}));
    history.Redo();
    EXPECT_EQ(Samples(editor.Program(0)), (std::vector<int>{1, 2}));
    EXPECT_EQ(editor.Program(1).Length(), 0);
}

}  // namespace
