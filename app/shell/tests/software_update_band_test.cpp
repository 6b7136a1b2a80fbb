// The update band in a small test window (the main window's own tests are in
// update_band_window_test.cpp), driving the real libQVLib.so against a local HTTP server
// on 127.0.0.1 that serves update trees signed by the signing tool.

#include <gtest/gtest.h>

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "app/core/branding.h"
#include "app/qvlib/qvlib.h"
#include "app/shell/qv_options.h"
#include "app/shell/registry_key.h"
#include "app/shell/software_update_band.h"
#include "app/shell/startup.h"
#include "app/shell/tests/software_update_band_access.h"
#include "library/updater/tests/update_fixture.h"
#include "platform/clock/ms_clock.h"
#include "tools/testsupport/test_support.h"
#include "tools/updatetool/update_signing.h"
#include "tools/updatetool/update_tree.h"

namespace {

namespace fs = std::filesystem;
using Access = SoftwareUpdateBandTestAccess;
using updatebandtest::PollUntilMode;
using updatebandtest::PollUntilStopped;
using Clock = std::chrono::steady_clock;
using updatertest::kBasePath;
using updatertest::TestKey;

// Places the band as the main window does: along the bottom edge, shown only while it is in view.
class TestHost : public QWidget {
  public:
    // Lays the band out from its twip values at 15 twips a pixel and re-lays it out on every
    // MoveRequested, so the slide frames move the widget as they happen.
    TestHost() {
        resize(400, 300);
        band = new SoftwareUpdateBand(this);
        connect(band, &SoftwareUpdateBand::MoveRequested, this, [this] { Arrange(); });
        Arrange();
    }
    void Arrange() {
        const int top = band->DesiredTop();
        // A negative top pulls the band up from the bottom edge: a top of -435 and a height of 435
        // give y = 300 - 29 = 271 and a height of 29 pixels.
        band->setGeometry(0, height() + top / 15, width(), band->DesiredHeight() / 15);
        // A top of 0 or more means the band is fully out of view, so it is hidden rather than left
        // as a strip below the window.
        band->setVisible(top < 0);
    }
    SoftwareUpdateBand* band;
};

// Each test starts with a newer program (version 2) in the source and version 1 installed, so a
// published tree offers an update; the library is pointed at the local server and the test key
// through the environment.
class UpdateBand : public updatertest::UpdateFixture {
  protected:
    UpdateBand() {
        // Called here and again in the destructor, so every test begins and ends with UC_Reset.
        QVLib::UC_Reset();
        WriteSource("Wyndle", "program version 2");
        WriteInstalled("Wyndle", "program version 1");
        QVRegistry::SelectUserHive();
    }
    ~UpdateBand() override { QVLib::UC_Reset(); }

    void Publish(const std::string& changeLog = "") {
        UpdateFixture::Publish(updatertest::ChangeLogOption(changeLog));
    }

    // Drives the slide with the manual clock instead of real time and returns the number of frames
    // it took.
    int Slide(SoftwareUpdateBand& band) { return updatebandtest::Slide(band, clock); }
    static QString Text(SoftwareUpdateBand& band, const char* name) {
        return band.findChild<QLabel*>(name)->text();
    }
    static QPushButton* Button(SoftwareUpdateBand& band, const char* name) {
        return band.findChild<QPushButton*>(name);
    }
    // Visibility relative to the band, so a child counts as shown even while the band itself is
    // hidden.
    static bool Shown(SoftwareUpdateBand& band, const char* name) {
        return band.findChild<QWidget*>(name)->isVisibleTo(&band);
    }
    // Members are built in declaration order: config must exist before configSetting reads its
    // path, and clock before useClock installs it.
    qvtest::TempDir config;
    qvtest::ScopedEnv urlSetting{"QVLIB_UPDATE_BASE_URL", BaseUrl()};
    qvtest::ScopedEnv keySetting{"QVLIB_UPDATE_KEY", qvupdatetool::PublicKeyText(TestKey())};
    qvtest::ScopedEnv configSetting{"XDG_CONFIG_HOME", config.path().string()};
    qvclock::ManualClock clock{1000};
    qvclock::ScopedClock useClock{clock};
};

// The value "Update" under the settings key, or -1 when there is no key.
int64_t UpdateValue() {
    const std::unique_ptr<RegistryKey> key = QVRegistry::OpenSettingsKeyReadOnly();
    // A null key, which happens when the settings key cannot be opened, gives -1 instead of
    // calling Integers.
    return key ? key->Integers("Update") : -1;
}

TEST_F(UpdateBand, OffersTheUpdateWithItsChangeLogAndSlidesIn) {
    std::string changeLog = "<b>Version 2</b>\n";
    // Pads the change log with 'x' to 40000 characters, more than the 32000 the band keeps.
    changeLog.resize(40000, 'x');
    Publish(changeLog);
    QVOptions::ScopedAutopatchForTests autopatch;
    TestHost host;
    host.show();
    SoftwareUpdateBand& band = *host.band;
    // Polling begins as soon as the band is built; the band stays hidden because DesiredTop is
    // still 0.
    EXPECT_TRUE(Access::Polling(band));
    EXPECT_FALSE(band.isVisible());

    ASSERT_TRUE(PollUntilMode(band, 1));
    EXPECT_FALSE(Access::Polling(band));
    EXPECT_EQ(Text(band, "NotifyLabel"),
              "A new version of " + Branding::ProductName + " is available. Would you like to download it?");
    EXPECT_TRUE(Shown(band, "YesNoButtons"));
    EXPECT_FALSE(Shown(band, "RestartButton"));
    const QString shown = band.findChild<QPlainTextEdit*>("ChangeLogText")->toPlainText();
    EXPECT_EQ(shown.size(), 32000);
    EXPECT_TRUE(shown.startsWith("<b>Version 2</b>\n"));  // plain text, not markup

    // Room first, then the slide at 1500 twips a second: 435 twips take 0.29 s.
    EXPECT_EQ(band.DesiredHeight(), 435);
    EXPECT_EQ(band.DesiredTop(), 0);
    EXPECT_EQ(Slide(band), 29 + 1);  // 29 frames of 10 ms, then the one that finds it done
    EXPECT_EQ(band.DesiredTop(), -435);
    EXPECT_TRUE(band.isVisible());
    // 435 twips / 15 = 29 pixels, placed flush with the bottom of the 300-pixel host.
    EXPECT_EQ(band.geometry(), QRect(0, 300 - 29, 400, 29));
    EXPECT_FALSE(Shown(band, "DetailsRegion"));

    // No slides the band out; polling stays off.
    QTest::mouseClick(Button(band, "NoButton"), Qt::LeftButton);
    EXPECT_EQ(Access::Mode(band), 0);
    Slide(band);
    EXPECT_EQ(band.DesiredTop(), 0);
    EXPECT_EQ(band.DesiredHeight(), 0);
    EXPECT_FALSE(band.isVisible());
    EXPECT_FALSE(Access::Polling(band));
}

TEST_F(UpdateBand, DetailsOpensTheChangeLogBelowTheMessage) {
    Publish("Version 2");
    QVOptions::ScopedAutopatchForTests autopatch;
    TestHost host;
    host.show();
    SoftwareUpdateBand& band = *host.band;
    ASSERT_TRUE(PollUntilMode(band, 1));
    Slide(band);

    QPushButton* details = Button(band, "DetailsButton");
    QTest::mouseClick(details, Qt::LeftButton);
    EXPECT_EQ(details->text(), "<< Details");
    // The details add 1455 twips (97 pixels), which matches the region's height below the 29-pixel
    // message.
    EXPECT_EQ(band.DesiredHeight(), 435 + 1455);
    Slide(band);
    EXPECT_EQ(band.DesiredTop(), -1890);
    EXPECT_TRUE(Shown(band, "DetailsRegion"));
    QWidget* region = band.findChild<QWidget*>("DetailsRegion");
    EXPECT_TRUE(region->isEnabled());
    EXPECT_EQ(region->geometry(), QRect(0, 29, 400, 97));
    // The change log is inset 8 pixels on every side of the region: 400 - 16 by 97 - 16.
    EXPECT_EQ(band.findChild<QPlainTextEdit*>("ChangeLogText")->geometry(), QRect(8, 8, 400 - 16, 97 - 16));
    EXPECT_EQ(band.findChild<QPlainTextEdit*>("ChangeLogText")->toPlainText(), "Version 2");

    QTest::mouseClick(details, Qt::LeftButton);
    EXPECT_EQ(details->text(), "Details >>");
    EXPECT_EQ(band.DesiredHeight(), 1890);  // kept until the band has slid back
    Slide(band);
    EXPECT_EQ(band.DesiredTop(), -435);
    EXPECT_EQ(band.DesiredHeight(), 435);
    EXPECT_FALSE(Shown(band, "DetailsRegion"));
}

TEST_F(UpdateBand, YesDownloadsThenAsksForARestart) {
    Publish("Version 2");
    QVOptions::ScopedAutopatchForTests autopatch;
    TestHost host;
    host.show();
    SoftwareUpdateBand& band = *host.band;
    ASSERT_TRUE(PollUntilMode(band, 1));
    Slide(band);

    QTest::mouseClick(Button(band, "YesButton"), Qt::LeftButton);
    EXPECT_EQ(Access::Mode(band), 3);
    EXPECT_EQ(Text(band, "NotifyLabel"),
              "Downloading. Feel free to keep working - it will not affect the download process.");
    EXPECT_FALSE(Shown(band, "YesNoButtons"));
    EXPECT_FALSE(Shown(band, "RestartButton"));
    EXPECT_TRUE(Access::Polling(band));
    // The hide timer is not waited on; HideTick runs its tick directly so the test needs no real
    // delay.
    EXPECT_TRUE(Access::HideTimerOn(band));
    // A long download slides out of the way and keeps going.
    Access::HideTick(band);
    EXPECT_EQ(Access::Mode(band), 4);
    EXPECT_FALSE(Access::HideTimerOn(band));
    Slide(band);
    EXPECT_FALSE(band.isVisible());

    // Waits until the download has finished; by then polling has stopped again.
    ASSERT_TRUE(PollUntilMode(band, 5));
    EXPECT_FALSE(Access::Polling(band));
    // Only the compressed file is fetched, once, and it unpacks to the source program's text.
    EXPECT_EQ(Requests("Download/Wyndle.bz2"), 1);
    EXPECT_EQ(qvupdatetool::ReadFile(root.path() / "Software Updates" / "Download" / "Wyndle"),
              "program version 2");
    // Reaching the restart mode has set "Update" to 1 under the settings key.
    EXPECT_EQ(UpdateValue(), 1);
    EXPECT_EQ(
        Text(band, "NotifyLabel"),
        Branding::ProductName + " must restart to install the update. Click Restart when you are ready.");
    EXPECT_TRUE(Shown(band, "RestartButton"));
    EXPECT_FALSE(Shown(band, "YesNoButtons"));
    Slide(band);
    EXPECT_EQ(band.DesiredTop(), -435);

    // The restart command is set only while the host handles the request.
    QString duringRequest;
    // The lambda reads the restart command while UnloadRequested is being handled; &host is the
    // context object, so the connection ends with the host.
    QObject::connect(&band, &SoftwareUpdateBand::UnloadRequested, &host,
                     [&] { duringRequest = Startup::RestartCommand(); });
    QTest::mouseClick(Button(band, "RestartButton"), Qt::LeftButton);
    EXPECT_EQ(duringRequest, QString::fromStdString((qvtest::BinDir() / "Wyndle").string()));
    EXPECT_EQ(Startup::RestartCommand(), "");
}

// Each block builds its own TestHost against the shared server; the hosts are never shown, so the
// checks rest on mode and height and not on visibility.
TEST_F(UpdateBand, FailuresShowOnlyOnceTheBandIsInView) {
    QVOptions::ScopedAutopatchForTests autopatch;
    {
        SCOPED_TRACE("failed first check");
        Publish();
        // Without Installation.xml.bz2 the first check fails: the band stays in mode 0, never
        // slides, and takes no room.
        fs::remove(TreeFolder() / "Installation.xml.bz2");
        TestHost host;
        PollUntilStopped(*host.band);
        EXPECT_EQ(Access::Mode(*host.band), 0);
        EXPECT_FALSE(Access::Sliding(*host.band));
        EXPECT_EQ(host.band->DesiredHeight(), 0);
    }
    {
        SCOPED_TRACE("failed download");
        Publish();
        // The tree is still offered, but the download itself now gets a 404.
        server->SetRoute(std::string(kBasePath) + "/Download/Wyndle.bz2", {404, "", {}});
        TestHost host;
        SoftwareUpdateBand& band = *host.band;
        ASSERT_TRUE(PollUntilMode(band, 1));
        QTest::mouseClick(Button(band, "YesButton"), Qt::LeftButton);
        ASSERT_TRUE(PollUntilMode(band, 6));
        EXPECT_FALSE(Access::Polling(band));
        EXPECT_EQ(Text(band, "NotifyLabel"), "An error occured while updating.");
        EXPECT_FALSE(Shown(band, "YesNoButtons"));
        EXPECT_FALSE(Shown(band, "RestartButton"));
        // The error message keeps the normal band height of 435 twips.
        EXPECT_EQ(band.DesiredHeight(), 435);
    }
    {
        SCOPED_TRACE("settings key cannot be opened");
        // Restores the real compressed file so the download succeeds and the failure can only come
        // from the settings key.
        server->SetRoute(std::string(kBasePath) + "/Download/Wyndle.bz2",
                         {200, qvupdatetool::ReadFile(TreeFolder() / "Download" / "Wyndle.bz2"), {}});
        // A plain file used as XDG_CONFIG_HOME cannot hold folders; the inner ScopedEnv puts back
        // the fixture's setting when the block ends, before the fixture's own ScopedEnv is
        // destroyed.
        qvupdatetool::WriteFile(config.path() / "not a folder", "");
        qvtest::ScopedEnv brokenConfig("XDG_CONFIG_HOME", (config.path() / "not a folder").string());
        TestHost host;
        SoftwareUpdateBand& band = *host.band;
        ASSERT_TRUE(PollUntilMode(band, 1));
        QTest::mouseClick(Button(band, "YesButton"), Qt::LeftButton);
        ASSERT_TRUE(PollUntilMode(band, 6));
        EXPECT_EQ(Text(band, "NotifyLabel"), "An error occured while updating.");
        EXPECT_FALSE(Shown(band, "RestartButton"));
    }
}

}  // namespace
