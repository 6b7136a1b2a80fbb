/*
 * Tests the start-up command-line parser against a table of lines, the joining of program
 * arguments into one line, and the mode queries that read back applied switches. The last test
 * depends on ApplySwitches replacing shared mode state, so its steps must run in order.
 */
#include <gtest/gtest.h>

#include "app/core/startup_switches.h"

namespace {

// One table row: the raw command line, plus the flags and document path its parse must give.
struct SwitchCase {
    const char* line;
    bool debug;
    bool program;
    bool program2;
    bool registerTypes;
    const char* documentPath;
};

TEST(StartupSwitches, ParseTable) {
    // The rows show the rules. A switch counts only when it is the whole line, in any case, and
    // "-program2" also sets program. Any other line is a document path, with blanks trimmed from
    // both ends but tabs kept. A path wholly in quotes loses them and the blanks inside them,
    // while a lone or unclosed quote is kept.
    const SwitchCase cases[] = {
        {"-debug", true, false, false, false, ""},
        {"-DEBUG", true, false, false, false, ""},
        {"-Program", false, true, false, false, ""},
        {"-program2", false, true, true, false, ""},
        {"-register", false, false, false, true, ""},
        {"", false, false, false, false, ""},
        {"-debug a.Wyndle", false, false, false, false, "-debug a.Wyndle"},
        {" -debug", false, false, false, false, "-debug"},
        {"\"/home/me/My Files/a.Wyndle\"", false, false, false, false, "/home/me/My Files/a.Wyndle"},
        {"\"  spaced.Wyndle  \"", false, false, false, false, "spaced.Wyndle"},
        {"\"", false, false, false, false, "\""},
        {"\"\"", false, false, false, false, ""},
        {"\"open.Wyndle", false, false, false, false, "\"open.Wyndle"},
        {"  Song.WYNDLE  ", false, false, false, false, "Song.WYNDLE"},
        {"\tTabbed\t", false, false, false, false, "\tTabbed\t"},
    };
    for (const auto& c : cases) {
        // Each failure message names the row's line.
        SCOPED_TRACE(c.line);
        const Startup::CommandLine parsed = Startup::ParseCommandLine(QString::fromUtf8(c.line));
        EXPECT_EQ(parsed.debug, c.debug);
        EXPECT_EQ(parsed.program, c.program);
        EXPECT_EQ(parsed.program2, c.program2);
        EXPECT_EQ(parsed.registerTypes, c.registerTypes);
        EXPECT_EQ(parsed.documentPath, QString::fromUtf8(c.documentPath));
    }
}

TEST(StartupSwitches, ArgumentsJoinWithSingleBlanksBeforeTheParse) {
    // An empty list joins to the null string. A single argument with blanks is kept whole, so its
    // path reaches the parse unsplit.
    EXPECT_EQ(Startup::JoinArguments({}), QString());
    EXPECT_EQ(Startup::JoinArguments({QStringLiteral("/tmp/My Files/a.Wyndle")}),
              QStringLiteral("/tmp/My Files/a.Wyndle"));
    const QString joined = Startup::JoinArguments({QStringLiteral("-debug"), QStringLiteral("x")});
    EXPECT_EQ(joined, QStringLiteral("-debug x"));
    // "-debug x" is not a bare switch, so it parses as a path and debug stays off.
    EXPECT_FALSE(Startup::ParseCommandLine(joined).debug);
}

TEST(StartupSwitches, AppliedSwitchesAreReadBack) {
    // Each ApplySwitches replaces every mode. Applying "-Debug" clears the program mode that
    // "-program2" set, and an empty CommandLine clears debug.
    Startup::ApplySwitches(Startup::ParseCommandLine(QStringLiteral("-program2")));
    EXPECT_TRUE(Startup::IsProgramMode());
    EXPECT_TRUE(Startup::IsProgram2Mode());
    EXPECT_FALSE(Startup::IsDebugMode());
    Startup::ApplySwitches(Startup::ParseCommandLine(QStringLiteral("-Debug")));
    EXPECT_TRUE(Startup::IsDebugMode());
    EXPECT_FALSE(Startup::IsProgramMode());
    Startup::ApplySwitches({});
    EXPECT_FALSE(Startup::IsDebugMode());
}

}  // namespace
