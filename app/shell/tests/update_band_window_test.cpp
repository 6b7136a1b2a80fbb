// The update band in the real main window, driving the real libQVLib.so against a local HTTP server on
// 127.0.0.1 that serves update trees signed by the signing tool. This binary runs from a folder whose
// "Wyndle" is a stand-in that records being started, so the restart after an update can be seen.

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>
#include <chrono>
#include <fstream>
#include <functional>
#include <thread>

#include "app/shell/qv_options.h"
#include "app/shell/software_update_band.h"
#include "app/shell/startup.h"
#include "app/shell/tests/frame_fixture.h"
#include "app/shell/tests/software_update_band_access.h"
#include "library/updater/tests/http_test_server.h"
#include "tools/updatetool/update_signing.h"
#include "tools/updatetool/update_tree.h"

namespace frametest {
namespace {

namespace fs = std::filesystem;
using updatebandtest::Access;
using updatebandtest::PollUntilMode;
using updatertest::HttpTestServer;

constexpr const char* kBasePath = "/QVUpdate/Tavrel";

bool WaitFor(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        QTest::qWait(5);
    }
    return true;
}

// An editor that keeps a document, at the PWM editor's size.
TestEditorTraits DocumentEditor() {
    TestEditorTraits traits;
    traits.history = true;
    traits.suggestedWidth = 4455;
    traits.suggestedHeight = 4215;
    return traits;
}

class BandInWindow : public FrameTest {
  protected:
    BandInWindow() {
        QVLib::UC_Reset();
        qvupdatetool::WriteFile(source.path() / "Wyndle", "program version 2");
        qvupdatetool::WriteFile(root.path() / "Wyndle", "program version 1");
        qvupdatetool::TreeOptions options;
        options.changeLog = "Version 2\n- steadier link";
        qvupdatetool::BuildTree(key, source.path(), serverFolder.path() / "QVUpdate" / "Tavrel", options);
        editors.Register(kWyndleClass, DocumentEditor());
    }
    ~BandInWindow() override { QVLib::UC_Reset(); }

    SoftwareUpdateBand& Band() { return *form->findChild<SoftwareUpdateBand*>(); }
    QPushButton* Button(const char* name) { return Band().findChild<QPushButton*>(name); }
    int EditorHeight() { return form->UI()->height(); }
    int ClientHeight() { return form->ClientArea()->height(); }
    long Requests(const std::string& below) const {
        const auto paths = server.RequestPaths();
        return std::count(paths.begin(), paths.end(), std::string(kBasePath) + "/" + below);
    }
    std::vector<std::string> RestartLog() const {
        std::ifstream file(restartLog);
        std::vector<std::string> lines;
        for (std::string line; std::getline(file, line);) {
            lines.push_back(line);
        }
        return lines;
    }

    const qvupdatetool::SigningKey key = qvupdatetool::GenerateKey();
    qvtest::TempDir source;
    qvtest::TempDir serverFolder;
    qvtest::TempDir root;
    HttpTestServer server{serverFolder.path()};
    fs::path restartLog = root.path() / "restart.log";
    qvtest::ScopedEnv rootSetting{"QVLIB_UPDATE_ROOT", root.path().string()};
    qvtest::ScopedEnv urlSetting{"QVLIB_UPDATE_BASE_URL", server.Url(kBasePath)};
    qvtest::ScopedEnv keySetting{"QVLIB_UPDATE_KEY", qvupdatetool::PublicKeyText(key)};
    qvtest::ScopedEnv osSetting{"QV_OS_VERSION", "nt-6.0"};
    qvtest::ScopedEnv restartLogSetting{"QV_TEST_RESTART_LOG", restartLog.string()};
};

TEST_F(BandInWindow, ThisEditionNeverShowsTheBandNorChecks) {
    MainForm& window = MakeForm();
    window.show();
    SoftwareUpdateBand& band = Band();
    EXPECT_FALSE(Access::Polling(band));
    QTest::qWait(200);
    EXPECT_TRUE(server.RequestPaths().empty());
    EXPECT_FALSE(band.isVisible());
    EXPECT_EQ(EditorHeight(), ClientHeight());

    // A result latched behind the band's back, which only UC_Reset clears.
    int32_t state = 0;
    ASSERT_TRUE(WaitFor([&] { return (state = QVLib::UC_GetState()) != 0; }));
    ASSERT_EQ(state, 2);
    QVLib::UC_DownloadUpdate();
    ASSERT_TRUE(WaitFor([&] { return (state = QVLib::UC_GetState()) != 2; }));
    ASSERT_EQ(state, 3);
    ASSERT_EQ(Requests("Installation.xml.bz2"), 1);

    EXPECT_TRUE(window.close());
    form.reset();
    DeleteLaterNow();
    // The band's teardown released the check: the next poll checks again instead of answering 3.
    EXPECT_NE(QVLib::UC_GetState(), 3);
    EXPECT_TRUE(WaitFor([&] { return Requests("Installation.xml.bz2") == 2; }));
    EXPECT_TRUE(RestartLog().empty());
}

TEST_F(BandInWindow, WithTheOptionOnItOffersDownloadsAndRestartsOnlyWhenTheWindowCloses) {
    QVOptions::ScopedAutopatchForTests autopatch;
    MainForm& window = MakeForm();
    window.show();
    SoftwareUpdateBand& band = Band();
    const int client = ClientHeight();
    ASSERT_EQ(client, 4215 / 15);
    ASSERT_TRUE(Access::Polling(band));

    ASSERT_TRUE(PollUntilMode(band, 1));
    EXPECT_EQ(band.findChild<QPlainTextEdit*>("ChangeLogText")->toPlainText(), "Version 2\n- steadier link");
    updatebandtest::Slide(band, clock);
    EXPECT_TRUE(band.isVisible());
    EXPECT_EQ(band.geometry(), QRect(0, client - 29, form->ClientArea()->width(), 29));
    EXPECT_EQ(EditorHeight(), client - 29);

    // Details opens the change log below the message; the editor makes room, and gets it back.
    QTest::mouseClick(Button("DetailsButton"), Qt::LeftButton);
    updatebandtest::Slide(band, clock);
    EXPECT_EQ(band.geometry(), QRect(0, client - 126, form->ClientArea()->width(), 126));
    EXPECT_EQ(EditorHeight(), client - 126);
    EXPECT_TRUE(band.findChild<QWidget*>("DetailsRegion")->isVisible());
    QTest::mouseClick(Button("DetailsButton"), Qt::LeftButton);
    updatebandtest::Slide(band, clock);
    EXPECT_EQ(EditorHeight(), client - 29);
    EXPECT_FALSE(band.findChild<QWidget*>("DetailsRegion")->isVisible());

    QTest::mouseClick(Button("YesButton"), Qt::LeftButton);
    ASSERT_TRUE(PollUntilMode(band, 5));
    EXPECT_EQ(Requests("Download/Wyndle.bz2"), 1);
    EXPECT_EQ(qvupdatetool::ReadFile(root.path() / "Software Updates" / "Download" / "Wyndle"),
              "program version 2");
    EXPECT_TRUE(Button("RestartButton")->isVisible());

    // Unsaved changes and Cancel: the window stays and no restart is left pending.
    editors.Last()->Edit();
    prompts.Clear();
    prompts.AnswerMessage(QMessageBox::Cancel);
    QTest::mouseClick(Button("RestartButton"), Qt::LeftButton);
    ASSERT_EQ(prompts.Shown().size(), 1u);
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(Startup::RestartCommand(), "");

    // No: the window closes and the program is started again from its folder.
    prompts.AnswerMessage(QMessageBox::No);
    QTest::mouseClick(Button("RestartButton"), Qt::LeftButton);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(Startup::RestartCommand(), "");
    ASSERT_TRUE(WaitFor([&] { return !RestartLog().empty(); }));
    QTest::qWait(200);
    EXPECT_EQ(RestartLog(), std::vector<std::string>{"started "});
}

}  // namespace
}  // namespace frametest
