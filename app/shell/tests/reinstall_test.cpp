// Runs from a folder of its own (bin/isolated/reinstall) so that it can put a driver installer of its
// own beside itself: the program starts the installer from its own folder.

#include <sys/stat.h>

#include <QtTest/QTest>
#include <fstream>

#include "app/shell/tests/frame_fixture.h"

namespace frametest {
namespace {

using ReinstallDrivers = FrameTest;

TEST_F(ReinstallDrivers, RestartMessageFollowsOnlyAStartedInstaller) {
    const std::filesystem::path installer = qvtest::BinDir() / "drvsetup";
    const std::filesystem::path marker = Home() / "installer-started";
    qvtest::ScopedEnv markerPath("QV_TEST_MARKER", marker.string());
    {
        std::ofstream script(installer);
        script << "#!/bin/sh\necho started > \"$QV_TEST_MARKER\"\n";
    }
    ASSERT_EQ(chmod(installer.c_str(), 0755), 0);
    editors.Register(kWyndleClass, TestEditorTraits{});
    MakeForm();

    Item("mnuHelpTroubleshootingReinstallTavrelDrivers")->trigger();
    ASSERT_EQ(prompts.Shown().size(), 1u);
    const MessageRequest& restart = prompts.Shown()[0].message;
    EXPECT_EQ(restart.text,
              QStringLiteral("You will need to restart Wyndle to use the newly installed drivers."));
    EXPECT_EQ(restart.title, QStringLiteral("Restart Needed"));
    EXPECT_EQ(restart.icon, PromptIcon::Information);
    EXPECT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(marker); }, 60000));

    // Without an installer only the failure is reported.
    std::filesystem::remove(installer);
    prompts.Clear();
    Item("mnuHelpTroubleshootingReinstallTavrelDrivers")->trigger();
    EXPECT_EQ(prompts.MessageTexts(),
              std::vector<QString>{QStringLiteral("Failed to start ") +
                                   QString::fromStdString(installer.string()) + QStringLiteral(".")});
}

}  // namespace
}  // namespace frametest
