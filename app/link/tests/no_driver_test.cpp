#include <gtest/gtest.h>

#include <cstdlib>

#include "app/core/qv_debug.h"
#include "app/core/startup_switches.h"
#include "app/link/qv_comm_link.h"
#include "platform/clock/ms_clock.h"

namespace {

// Set before the test main points the library at the simulator: this process has no driver library.
const bool kNoDriver = setenv("QVLIB_D2XX", "/nonexistent/libftd2xx.so", 1) == 0;

TEST(NoDriver, ConnectGivesUpAtOnceAndUpdateFindsNothing) {
    ASSERT_TRUE(kNoDriver);
    Startup::CommandLine line;
    line.debug = true;
    Startup::ApplySwitches(line);
    QVDebugger debugger;
    std::vector<QString> lines;
    QObject::connect(&debugger, &QVDebugger::WritingLine, [&](const QString& s) { lines.push_back(s); });
    QVDebug::SetDebugger(&debugger);
    qvclock::ManualClock clock(100);
    qvclock::ScopedClock use(clock);

    QVCommLink link;
    EXPECT_FALSE(link.DriverExists());
    EXPECT_FALSE(link.Connect(QStringLiteral("Tavrel.WyndleControl")));
    EXPECT_EQ(lines, std::vector<QString>{QStringLiteral("Driver does not exist.")});
    EXPECT_FALSE(link.MaintainConnection());
    lines.clear();
    link.Update();
    EXPECT_TRUE(lines.empty());
    EXPECT_FALSE(link.ready());
    QVDebug::SetDebugger(nullptr);
}

}  // namespace
