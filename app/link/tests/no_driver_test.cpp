#include <gtest/gtest.h>

#include <cstdlib>

#include "app/core/editor_class_names.h"
#include "app/link/qv_comm_link.h"
#include "tools/testsupport/app_services.h"

namespace {

// Set before the test main points the library at the simulator: this process has no driver library.
const bool kNoDriver = setenv("QVLIB_D2XX", "/nonexistent/libftd2xx.so", 1) == 0;

TEST(NoDriver, ConnectGivesUpAtOnceAndUpdateFindsNothing) {
    ASSERT_TRUE(kNoDriver);
    qvtest::AppServices app(100);
    app.ApplySwitches(QString(), true);
    app.CaptureDebugLines();
    std::vector<QString>& lines = app.lines;

    QVCommLink link;
    EXPECT_FALSE(link.DriverExists());
    EXPECT_FALSE(link.Connect(EditorClass::kWyndle));
    EXPECT_EQ(lines, std::vector<QString>{QStringLiteral("Driver does not exist.")});
    EXPECT_FALSE(link.MaintainConnection());
    lines.clear();
    link.Update();
    EXPECT_TRUE(lines.empty());
    EXPECT_FALSE(link.ready());
}

}  // namespace
