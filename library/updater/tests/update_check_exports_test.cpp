// The update-check exports through the real libQVLib.so, against a local HTTP server on 127.0.0.1
// serving update trees signed by the signing tool.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/qvlib/qvlib.h"
#include "library/updater/tests/update_fixture.h"
#include "platform/strings/bstr.h"
#include "tools/testsupport/test_support.h"
#include "tools/updatetool/update_signing.h"
#include "tools/updatetool/update_tree.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using updatertest::HttpTestServer;
using updatertest::kBasePath;
using updatertest::TestKey;

// Waits generously; a condition that never comes true fails the test instead of hanging it.
bool WaitFor(const std::function<bool()>& condition) {
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (!condition()) {
        if (Clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

std::u16string ChangeLog() {
    qvstr::OwnedBstr text(u"left over");
    QVLib::UC_GetChangeLog(text.address());
    return text.units();
}

class UpdateExports : public updatertest::UpdateFixture {
  protected:
    UpdateExports() {
        QVLib::UC_Reset();
        WriteSource("Wyndle", "program version 2");
        WriteSource("data/settings.ini", "[x]\n");
        WriteInstalled("Wyndle", "program version 1");
        WriteInstalled("data/settings.ini", "[x]\n");
    }
    ~UpdateExports() override { QVLib::UC_Reset(); }

    void Publish(const std::string& changeLog = "") {
        UpdateFixture::Publish(updatertest::ChangeLogOption(changeLog));
    }
    void MakeInstallationCurrent() { SetLocalVersion(ManifestHash()); }

    // Polls while the export reports `result` and returns the first other result.
    int32_t PollWhile(int32_t result) {
        int32_t state = result;
        const bool changed = WaitFor([&] { return (state = QVLib::UC_GetState()) != result; });
        EXPECT_TRUE(changed) << "the check kept reporting " << result;
        return state;
    }

    qvtest::ScopedEnv urlSetting{"QVLIB_UPDATE_BASE_URL", BaseUrl()};
    qvtest::ScopedEnv keySetting{"QVLIB_UPDATE_KEY", qvupdatetool::PublicKeyText(TestKey())};
    qvtest::ScopedEnv unsignedSetting{"QVLIB_UPDATE_ALLOW_UNSIGNED", "0"};
};

TEST_F(UpdateExports, CurrentInstallationReportsOneUntilReset) {
    Publish("not shown");
    MakeInstallationCurrent();
    EXPECT_EQ(ChangeLog(), u"");  // no check yet

    EXPECT_EQ(PollWhile(0), 1);
    EXPECT_EQ(QVLib::UC_GetState(), 1);
    EXPECT_EQ(ChangeLog(), u"");
    EXPECT_EQ(Requests("Installation.xml.bz2"), 1);
    EXPECT_EQ(Requests("Installation Manifest.xml.bz2"), 0);

    // A check begun while a result is latched runs, but the latched result is all anyone sees.
    QVLib::UC_Begin();
    EXPECT_TRUE(WaitFor([&] { return Requests("Installation.xml.bz2") == 2; }));
    EXPECT_EQ(QVLib::UC_GetState(), 1);

    QVLib::UC_Reset();
    EXPECT_EQ(PollWhile(0), 1);
    EXPECT_EQ(Requests("Installation.xml.bz2"), 3);
}

TEST_F(UpdateExports, ChangedFilesAreOfferedThenDownloadedOnce) {
    // Bytes above 127 reach the caller as code units of the same value.
    Publish("Version 2\r\n- caf\xe9\n");
    QVLib::UC_Begin();
    QVLib::UC_DownloadUpdate();  // before the check offered anything: ignored

    EXPECT_EQ(PollWhile(0), 2);
    EXPECT_EQ(ChangeLog(), u"Version 2\r\n- caf\u00e9\n");
    // Paused before fetching anything.
    for (int poll = 0; poll < 3; ++poll) {
        EXPECT_EQ(QVLib::UC_GetState(), 2);
    }
    EXPECT_EQ(Requests("Download/Wyndle.bz2"), 0);

    QVLib::UC_DownloadUpdate();
    QVLib::UC_DownloadUpdate();
    EXPECT_EQ(PollWhile(2), 3);
    EXPECT_EQ(QVLib::UC_GetState(), 3);
    EXPECT_EQ(ChangeLog(), u"");  // the check is released with its final result

    EXPECT_EQ(Requests("Download/Wyndle.bz2"), 1);
    EXPECT_EQ(Requests("Download/data/settings.ini.bz2"), 0);  // unchanged, not fetched
    const fs::path downloads = root.path() / "Software Updates" / "Download";
    EXPECT_EQ(qvupdatetool::ReadFile(downloads / "Wyndle"), "program version 2");
    // Installing is not the exports' business.
    EXPECT_EQ(qvupdatetool::ReadFile(root.path() / "Wyndle"), "program version 1");
}

TEST_F(UpdateExports, FailedChecksLatchMinusOne) {
    const fs::path installation = TreeFolder() / "Installation.xml.bz2";
    const struct {
        const char* what;
        std::function<void()> prepare;
    } cases[] = {
        {"tampered signature",
         [&] {
             std::string bytes = qvupdatetool::Decompress(qvupdatetool::ReadFile(installation));
             bytes.back() ^= 0x01;
             qvupdatetool::WriteFile(installation, qvupdatetool::Compress(bytes));
         }},
        {"signed by another key",
         [&] { qvupdatetool::BuildTree(qvupdatetool::GenerateKey(), source.path(), TreeFolder(), {}); }},
        {"no installation file", [&] { fs::remove(installation); }},
        {"server not reachable",
         [&] {
             setenv("QVLIB_UPDATE_BASE_URL",
                    ("http://127.0.0.1:" + std::to_string(HttpTestServer::ClosedPort()) + kBasePath).c_str(),
                    1);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Publish();
        c.prepare();
        EXPECT_EQ(PollWhile(0), -1);
        EXPECT_EQ(QVLib::UC_GetState(), -1);
        QVLib::UC_DownloadUpdate();  // nothing to download
        EXPECT_EQ(QVLib::UC_GetState(), -1);
        EXPECT_EQ(Requests("Installation Manifest.xml.bz2"), 0);
        QVLib::UC_Reset();
        setenv("QVLIB_UPDATE_BASE_URL", BaseUrl().c_str(), 1);
    }
}

TEST_F(UpdateExports, UnusableKeyNeverChecksAndIsTriedAgain) {
    Publish();
    std::string notHex = qvupdatetool::PublicKeyText(TestKey());
    notHex[5] = 'g';
    const struct {
        const char* what;
        std::optional<std::string> key;  // none: no key setting at all (this build names no key)
        const char* allowUnsigned;
    } cases[] = {
        {"no key", std::nullopt, "0"},
        {"too short", "0123456789abcdef", "0"},
        {"not hexadecimal", notHex, "0"},
        {"all zero", std::string(128, '0'), "0"},
        {"too short, even with unsigned checks allowed", "abc", "1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.key) {
            setenv("QVLIB_UPDATE_KEY", c.key->c_str(), 1);
        } else {
            unsetenv("QVLIB_UPDATE_KEY");
        }
        setenv("QVLIB_UPDATE_ALLOW_UNSIGNED", c.allowUnsigned, 1);
        EXPECT_EQ(QVLib::UC_GetState(), -1);
        EXPECT_EQ(QVLib::UC_GetState(), -1);
        EXPECT_TRUE(server->RequestPaths().empty());
    }

    // Not latched: once the setting names a usable key, the next poll checks.
    setenv("QVLIB_UPDATE_KEY", qvupdatetool::PublicKeyText(TestKey()).c_str(), 1);
    setenv("QVLIB_UPDATE_ALLOW_UNSIGNED", "0", 1);
    EXPECT_EQ(PollWhile(0), 2);
}

TEST_F(UpdateExports, UnsignedCheckRunsWhenTheTestSettingAllowsIt) {
    // A tree signed by a key nobody configured passes only with the signature check switched off.
    qvupdatetool::BuildTree(qvupdatetool::GenerateKey(), source.path(), TreeFolder(), {});
    unsetenv("QVLIB_UPDATE_KEY");
    setenv("QVLIB_UPDATE_ALLOW_UNSIGNED", "1", 1);
    EXPECT_EQ(PollWhile(0), 2);
}

TEST_F(UpdateExports, ResetDuringASlowDownloadStartsAfresh) {
    Publish();
    server->SetStall(std::string(kBasePath) + "/Download/Wyndle.bz2");
    EXPECT_EQ(PollWhile(0), 2);
    QVLib::UC_DownloadUpdate();
    ASSERT_TRUE(WaitFor([&] { return Requests("Download/Wyndle.bz2") == 1; }));
    EXPECT_EQ(QVLib::UC_GetState(), 2);  // still downloading

    // The worker ends after its current step, long before the stalled transfer would time out (60 s).
    const auto start = Clock::now();
    QVLib::UC_Reset();
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(30));
    EXPECT_EQ(ChangeLog(), u"");

    // The next poll begins a new check from the installation file.
    const int32_t first = QVLib::UC_GetState();
    EXPECT_TRUE(first == 0 || first == 2) << first;
    EXPECT_TRUE(WaitFor([&] { return Requests("Installation.xml.bz2") == 2; }));
    if (first == 0) {
        EXPECT_EQ(PollWhile(0), 2);
    }
    EXPECT_EQ(Requests("Download/Wyndle.bz2"), 1);
}

}  // namespace
