/*
 * Tests the utility layer. It covers QVMath rounding, clamping and modulo, and ParseDouble and
 * LeadingNumber under different default locales. It also covers the stop watch and frame timer
 * over a wrapping millisecond clock, the QVOS checks driven by a reported system version, path
 * building, address filtering and the QVRedraw lock pair. Tests expecting a failed assertion
 * install scripted prompts so the box is recorded rather than shown.
 */
#include <gtest/gtest.h>

#include <QLocale>
#include <QWidget>
#include <limits>

#include "app/core/program_path.h"
#include "app/core/qv_debug.h"
#include "app/core/qv_paths.h"
#include "app/core/qv_utilities.h"
#include "platform/clock/ms_clock.h"
#include "tools/testsupport/scripted_prompt_service.h"
#include "tools/testsupport/test_support.h"

namespace {

TEST(QVMathTest, Table) {
    EXPECT_EQ(QVMath::Ceiling(2.1), 3.0);
    EXPECT_EQ(QVMath::Ceiling(-2.1), -2.0);
    EXPECT_EQ(QVMath::Ceiling(4.0), 4.0);
    EXPECT_EQ(QVMath::Floor(-2.1), -3.0);
    EXPECT_EQ(QVMath::Floor(2), 2);
    EXPECT_EQ(QVMath::Floor(2.9), 2.0);
    EXPECT_EQ(QVMath::Clamp(5, 0, 3), 3);
    EXPECT_EQ(QVMath::Clamp(-1, 0, 3), 0);
    // When the low bound exceeds the high one, the high bound wins: 2 clamped to 5..1 gives 1.
    EXPECT_EQ(QVMath::Clamp(2, 5, 1), 1);
    EXPECT_EQ(QVMath::Clamp(2.5, 0, 3), 2.5);
    EXPECT_EQ(QVMath::Min(1, 2), 1);
    EXPECT_EQ(QVMath::Max(1, 2), 2);
    static_assert(std::is_same_v<decltype(QVMath::Min(1, 2)), int>);

    // Each tuple is x, modulus and expected result; the result must also never exceed the modulus.
    const std::tuple<double, double, double> fmods[] = {{7, 3, 1}, {6, 3, 0}, {2.5, 1, 0.5}, {0, 2, 0}};
    for (const auto& [x, m, result] : fmods) {
        EXPECT_NEAR(QVMath::FMod(x, m), result, 1e-12) << x << " mod " << m;
        EXPECT_LE(QVMath::FMod(x, m), m);
    }
}

TEST(QVMathTest, MinAndMaxGiveTheSecondOnATie) {
    struct Tagged {
        int value;
        int tag;
        bool operator<(const Tagged& o) const { return value < o.value; }
        bool operator>(const Tagged& o) const { return value > o.value; }
    };
    // The two values are equal under the comparison operators and differ only by tag, so the tag
    // shows which argument came back.
    EXPECT_EQ(QVMath::Min(Tagged{1, 1}, Tagged{1, 2}).tag, 2);
    EXPECT_EQ(QVMath::Max(Tagged{1, 1}, Tagged{1, 2}).tag, 2);
}

TEST(QVMathTest, FModOutsideItsDomainIsACallerError) {
    ScriptedPromptService prompts;
    ScopedPromptService use(prompts);
    // A negative x, a negative modulus and a zero modulus each assert, so three boxes are recorded
    // along with the three throws.
    EXPECT_THROW(QVMath::FMod(-1, 3), QVDebug::AssertionFailure);
    EXPECT_THROW(QVMath::FMod(1, -3), QVDebug::AssertionFailure);
    EXPECT_THROW(QVMath::FMod(1, 0), QVDebug::AssertionFailure);
    EXPECT_EQ(prompts.MessageTexts().size(), 3u);
}

class ParseDoubleTest : public ::testing::Test {
  protected:
    void TearDown() override { QLocale::setDefault(QLocale::c()); }
};

TEST_F(ParseDoubleTest, DotLocaleTable) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // Blanks and tabs anywhere are ignored ("1 2" is 12), group separators are skipped, and
    // trailing text ends the number ("12abc" is 12). Text with no digits, NaN, and an exponent
    // that overflows or underflows all give 0, while a spelled-out inf is kept.
    const std::pair<const char*, double> cases[] = {
        {"1.5", 1.5},
        {"abc", 0},
        {"12abc", 12},
        {"", 0},
        {"  2.25  ", 2.25},
        {"1,234.5", 1234.5},
        {"-3", -3},
        {"+4.5x", 4.5},
        {"1 2", 12},
        {"\t7\t.5", 7.5},
        {".5", 0.5},
        {"5.", 5},
        {"2e3", 2000},
        {"2e", 2},
        {"-", 0},
        {"1e999", 0},
        {"-1e999", 0},
        {"1e999x", 0},
        {"nan", 0},
        {"NaN", 0},
        {"1e-999x", 0},
        // Beyond 32 bits is still a number; whoever stores a whole number clamps it.
        {"3e9", 3e9},
        {"2147483647", 2147483647.0},
        {"-2147483648", -2147483648.0},
        {"2147483648", 2147483648.0},
        {"-1e300x", -1e300},
        {"1.7976931348623157e308", std::numeric_limits<double>::max()},
        {"inf", std::numeric_limits<double>::infinity()},
        {"-inf", -std::numeric_limits<double>::infinity()},
    };
    for (const auto& [text, value] : cases) {
        const double parsed = QVLib::ParseDouble(QString::fromUtf8(text));
        EXPECT_FALSE(std::isnan(parsed)) << text;
        EXPECT_EQ(parsed, value) << text;
    }
}

TEST_F(ParseDoubleTest, CommaLocaleReadsItsOwnNumbersAndFallsBackToTheDot) {
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // With the German default, the comma is the decimal mark and the dot groups thousands. "2.5"
    // still reads as 2.5 through the dot fallback, while "0,25s" reads as 0.
    const std::pair<const char*, double> cases[] = {
        {"1,5", 1.5}, {"1.234,5", 1234.5}, {"0,25s", 0}, {"2.5", 2.5}, {"1e999", 0}, {"nan", 0}, {"5e9", 5e9},
    };
    for (const auto& [text, value] : cases) {
        EXPECT_DOUBLE_EQ(QVLib::ParseDouble(QString::fromUtf8(text)), value) << text;
    }
}

// Numbers far beyond 32 bits, infinities and the locale's own numbers, against the number at the
// start alone.
TEST_F(ParseDoubleTest, UnlimitedReadingsAgainstTheLeadingNumber) {
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        const char* text;
        // number is ParseDouble's reading and leading is LeadingNumber's reading of the start
        // alone. LeadingNumber stops at the comma ("1,5" is 1) and gives 0 for the infinities that
        // ParseDouble keeps.
        double number, leading;
    } cases[] = {
        {"1e12", 1e12, 1e12}, {"-1e12", -1e12, -1e12}, {"99999999999", 99999999999.0, 99999999999.0},
        {"3e9", 3e9, 3e9},    {"1,5", 1.5, 1},         {"2.5x", 2.5, 2.5},
        {"inf", inf, 0},      {"-inf", -inf, 0},       {"nan", 0, 0},
        {"1e999", 0, 0},      {"abc", 0, 0},           {"", 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(QVLib::ParseDouble(QString::fromUtf8(c.text)), c.number) << c.text;
        EXPECT_EQ(QVLib::LeadingNumber(QString::fromUtf8(c.text)), c.leading) << c.text;
    }
}

TEST(Timers, StopWatchAndFrameTimerAcrossTheClockWrap) {
    // The clock starts 5 ms before its 32-bit counter wraps, so after Advance(10) it reads 4. The
    // elapsed 10 is only right if the subtraction wraps modulo 2^32.
    qvclock::ManualClock clock(0xFFFFFFFFu - 5);
    qvclock::ScopedClock use(clock);
    QVStopWatch watch;
    QVFrameTimer frames;
    EXPECT_EQ(watch.TimeElapsed(), 0);
    EXPECT_EQ(frames.TimeStep(), 0);
    EXPECT_EQ(frames.TimeStepInSeconds(), 0.0f);

    clock.Advance(10);  // past the wrap
    EXPECT_EQ(watch.TimeElapsed(), 10);
    frames.Update();
    EXPECT_EQ(frames.TimeStep(), 10);

    clock.Advance(40);
    frames.Update();
    EXPECT_EQ(frames.TimeStep(), 40);
    EXPECT_FLOAT_EQ(frames.TimeStepInSeconds(), 0.04f);
    EXPECT_EQ(watch.TimeElapsed(), 50);

    frames.Reset();
    watch.Reset();
    EXPECT_EQ(frames.TimeStep(), 0);
    EXPECT_EQ(watch.TimeElapsed(), 0);
}

TEST(QVOSTest, VersionTestsFollowTheReportedSystem) {
    struct Case {
        const char* version;
        bool nt;
        bool handCursor;
    };
    // The reported version is family-major.minor. In this table the hand cursor goes with NT 5.0
    // and later, and with 9x 4.10 and later.
    const Case cases[] = {
        {"nt-6.0", true, true},   {"nt-5.0", true, true},   {"nt-4.0", true, false},
        {"9x-4.0", false, false}, {"9x-4.10", false, true}, {"9x-5.0", false, true},
    };
    for (const auto& c : cases) {
        qvtest::ScopedEnv version("QV_OS_VERSION", c.version);
        EXPECT_EQ(QVOS::IsWinNT(), c.nt) << c.version;
        EXPECT_EQ(QVOS::SupportsHandCursor(), c.handCursor) << c.version;
    }
    qvtest::ScopedEnv version("QV_OS_VERSION", "nt-6.0");
    qvos::OsVersionInfoA record{};
    QVOS::GetVersionInfo(record);
    EXPECT_EQ(record.size, 148u);
    EXPECT_EQ(record.majorVersion, 6u);
}

TEST(QVOSTest, ProgramsStartFromTheProgramsFolder) {
    EXPECT_EQ(QVOS::PathInFolder(QStringLiteral("/opt/x"), QStringLiteral("drvsetup")),
              QStringLiteral("/opt/x/drvsetup"));
    EXPECT_EQ(QVOS::PathInFolder(QStringLiteral("/"), QStringLiteral("drvsetup")),
              QStringLiteral("/drvsetup"));
    // An empty folder gives the bare name, and a root folder gives no doubled slash.
    EXPECT_EQ(QVOS::PathInFolder(QString(), QStringLiteral("drvsetup")), QStringLiteral("drvsetup"));

    ScriptedPromptService prompts;
    ScopedPromptService use(prompts);
    // When the name starts no program, RunBesideExe shows one error box. Its text is the program's
    // directory, then the name exactly as given, then a period.
    QVOS::RunBesideExe(QStringLiteral("no-such-program; touch /tmp/x"));
    ASSERT_EQ(prompts.Shown().size(), 1u);
    const MessageRequest& box = prompts.Shown()[0].message;
    EXPECT_EQ(box.text, QStringLiteral("Failed to start ") + QVIO::GetDirectory(QVIO::ProgramPath()) +
                            QStringLiteral("no-such-program; touch /tmp/x."));
    EXPECT_EQ(box.title, QStringLiteral("Error"));
    EXPECT_EQ(box.icon, PromptIcon::Critical);
}

TEST(QVOSTest, OnlyWebAddressesAreOpened) {
    // Only http and https addresses, in any letter case, with something after the scheme and no
    // blanks, are openable. Other schemes, bare paths and the empty string are not.
    const std::pair<const char*, bool> cases[] = {
        {"https://www.pellmark-studios.example/wyndle", true},
        {"http://example.org", true},
        {"HTTP://EXAMPLE.ORG/a?b=c", true},
        {"file:///etc/passwd", false},
        {"/etc/passwd", false},
        {"javascript:alert(1)", false},
        {"mailto:a@example.org", false},
        {"ftp://example.org", false},
        {"http://", false},
        {"", false},
        {"https://exa mple.org", false},
    };
    for (const auto& [target, openable] : cases) {
        EXPECT_EQ(QVOS::IsOpenableAddress(QString::fromUtf8(target)), openable) << target;
    }
}

TEST(QVRedrawTest, LockStopsUpdatesAndUnlockRestoresThem) {
    QWidget window;
    QVRedraw::LockRedraw(&window);
    EXPECT_FALSE(window.updatesEnabled());
    QVRedraw::UnlockRedraw(&window);
    EXPECT_TRUE(window.updatesEnabled());
    QVRedraw::LockRedraw(&window);
    QVRedraw::UnlockRedrawAndRefresh(&window);
    EXPECT_TRUE(window.updatesEnabled());
    QVRedraw::LockRedraw(nullptr);
}

}  // namespace
