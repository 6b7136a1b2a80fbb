// drvsetup's window against stub installers in a temporary program folder, and the real program with
// the real driver package.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLabel>
#include <QProcess>
#include <QScreen>
#include <QSignalSpy>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "driver_installer/main_form.h"
#include "tools/testsupport/test_support.h"

namespace {

namespace fs = std::filesystem;
using drvsetup::MainForm;

// Reads the whole file as bytes so the exact log, newlines included, can be compared.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// Creates the parent folders, writes a shell script with its interpreter line, and gives only the
// owner read, write and execute rights so it can be started as a program.
void WriteScript(const fs::path& path, const std::string& body) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << "#!/bin/sh\n" << body;
    fs::permissions(path, fs::perms::owner_all);
}

QString Q(const fs::path& path) {
    return QString::fromStdString(path.string());
}

// The defaulted equality lets a whole vector of captured boxes be compared in one EXPECT_EQ.
struct ShownError {
    QString title;
    QString text;
    bool operator==(const ShownError&) const = default;
};

class Drvsetup : public ::testing::Test {
  protected:
    // An installer step that records how it was started, runs for a second and fails.
    void WriteStub(const fs::path& path) {
        // Each start appends its own path, the argument count and each argument in brackets, then
        // "ended" after the sleep. Because the log is appended to, a second start would show as a
        // second block. Exit 3 is a failure code that the form must not report.
        WriteScript(path,
                    "{ printf '%s\\n' \"$0\"; printf 'args=%s\\n' \"$#\";"
                    " for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done; } >> '" +
                        log_.string() + "'\nsleep 1\necho ended >> '" + log_.string() + "'\nexit 3\n");
    }
    // With both family installers present, only the log shows which one the form picked.
    void WriteBothStubs() {
        WriteStub(NtInstaller());
        WriteStub(windows_ / "RunDLL32");
    }
    // The x86 package, which the NT branch starts.
    fs::path NtInstaller() const { return program_ / "Drivers/FTDI/WinNT/DPInstx86"; }
    fs::path Inf() const { return program_ / "Drivers/FTDI/Win9X/ftd2xx.inf"; }

    // Captures each box instead of showing a modal one, so a failing start does not block the
    // test.
    MainForm::ErrorBox Capture() {
        return [this](const QString& title, const QString& text) { errors_.push_back({title, text}); };
    }

    qvtest::TempDir temp_;
    fs::path program_ = temp_.path() / "program folder";  // a blank in the path stays in one argument
    fs::path windows_ = temp_.path() / "Windows";
    fs::path log_ = temp_.path() / "steps.log";
    // Sets QV_OS_WINDOWS_DIR to windows_ for the fixture's lifetime; the RunDLL32 script and the
    // expected paths are built under that folder.
    qvtest::ScopedEnv windowsDir_{"QV_OS_WINDOWS_DIR", windows_.string()};
    std::vector<ShownError> errors_;
};

TEST_F(Drvsetup, StartsTheInstallerOfTheSystemFamilyOnceAndEndsAfterIt) {
    // Expected NT log: the installer's path, no arguments, then the line written after the sleep.
    const std::string nt = NtInstaller().string() + "\nargs=0\nended\n";
    const std::string win9x = (windows_ / "RunDLL32").string() +
                              "\nargs=4\n[setupapi,InstallHinfSection]\n[DefaultInstall]\n[132]\n[" +
                              Inf().string() + "]\nended\n";
    // expected refers to the two strings above, which outlive the loop.
    const struct {
        const char* osVersion;
        const std::string& expected;
    } cases[] = {
        {"nt-6.0", nt},
        {"nt-10.0", nt},  // also on 64-bit systems the x86 package
        {"9x-4.10", win9x},
        {"fail", win9x},  // a failed version query is not the NT family
    };
    WriteBothStubs();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.osVersion);
        qvtest::ScopedEnv version("QV_OS_VERSION", c.osVersion);
        // The log is removed for each case so it holds only this form's starts.
        fs::remove(log_);
        MainForm form(Q(program_), Capture());
        QSignalSpy ended(&form, &MainForm::ended);
        form.Load();
        // Load returns while the installer still runs, so the window is visible and has not ended.
        EXPECT_TRUE(form.isVisible());
        EXPECT_FALSE(form.HasEnded());

        // The script sleeps one second and polling runs every 500 ms, so the long wait only covers
        // a slow machine.
        ASSERT_TRUE(ended.wait(60000));
        // The window closed only after the installer had ended, although it failed, and it was
        // started exactly once.
        EXPECT_EQ(ReadFile(log_), c.expected);
        EXPECT_TRUE(form.HasEnded());
        EXPECT_FALSE(form.isVisible());
        // The script's exit code 3 produces no error box.
        EXPECT_TRUE(errors_.empty());
    }
}

TEST_F(Drvsetup, ShowsASmallBorderlessCentredNotice) {
    qvtest::ScopedEnv version("QV_OS_VERSION", "nt-6.0");
    WriteStub(NtInstaller());
    MainForm form(Q(program_), Capture());
    QSignalSpy ended(&form, &MainForm::ended);
    form.Load();

    EXPECT_TRUE(form.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(form.windowFlags().testFlag(Qt::Tool));  // kept out of the task bar
    EXPECT_EQ(form.windowTitle(), "Install Tavrel Drivers");
    EXPECT_EQ(form.size(), QSize(370, 81));
    // Compares against the primary screen's available area, the same area Load centres on.
    EXPECT_EQ(form.geometry().center(), QGuiApplication::primaryScreen()->availableGeometry().center());
    auto* notice = form.findChild<QLabel*>("DriverNotify");
    ASSERT_NE(notice, nullptr);
    // The {Product} placeholder has been replaced with the branding name during Load.
    EXPECT_EQ(notice->text(), "Installing the Wyndle drivers, please wait...");
    EXPECT_EQ(notice->geometry(), QRect(0, 32, 366, 17));
    EXPECT_EQ(notice->alignment(), Qt::AlignCenter);
    EXPECT_TRUE(notice->isVisible());

    // Waits for the script to end so the form finishes its run before the test returns.
    ASSERT_TRUE(ended.wait(60000));
}

TEST_F(Drvsetup, AnInstallerThatCannotStartShowsTheErrorAndEnds) {
    // The quoted path as StartProgram builds it for the message.
    const QString ntPath = "\"" + Q(NtInstaller()) + "\"";
    const struct {
        const char* what;
        const char* osVersion;
        QString folder;
        std::function<void()> arrange;
        QString text;
    } cases[] = {
        {"missing installer", "nt-6.0", Q(program_), [] {},
         "Could not start program.\nNo such file or directory\nPath: " + ntPath},
        {"installer without execute rights", "nt-6.0", Q(program_),
         [this] {
             WriteStub(NtInstaller());
             // With read and write rights only, the start fails with a permission error instead of
             // a missing file.
             fs::permissions(NtInstaller(), fs::perms::owner_read | fs::perms::owner_write);
         },
         "Could not start program.\nPermission denied\nPath: " + ntPath},
        {"folder ending in a separator", "nt-6.0", Q(program_) + "/", [] {},
         "Could not start program.\nNo such file or directory\nPath: " + ntPath},
        {"root folder", "nt-6.0", "/", [] {},
         "Could not start program.\nNo such file or directory\nPath: \"/Drivers/FTDI/WinNT/DPInstx86\""},
        {"missing INF installer", "9x-4.10", Q(program_), [] {},
         "Could not start program.\nNo such file or directory\nPath: \"" + Q(windows_ / "RunDLL32") +
             "\" setupapi,InstallHinfSection DefaultInstall 132 " + Q(Inf())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        qvtest::ScopedEnv version("QV_OS_VERSION", c.osVersion);
        // Both folders are cleared for each case, so only what arrange writes exists.
        fs::remove_all(program_);
        fs::remove_all(windows_);
        c.arrange();
        errors_.clear();
        MainForm form(c.folder, Capture());
        QSignalSpy ended(&form, &MainForm::ended);
        form.Load();

        // The start fails inside Load, so the box has been captured and the form has ended before
        // Load returns.
        EXPECT_EQ(errors_, (std::vector<ShownError>{{"Error", c.text}}));
        // The program ends as soon as the box is closed.
        EXPECT_EQ(ended.count(), 1);
        EXPECT_TRUE(form.HasEnded());
        EXPECT_FALSE(form.isVisible());
    }
}

// The real program from the build folder runs the real driver package beside it and ends, also when
// the package reports a failure.
TEST(DrvsetupProgram, RunsTheDriverPackageBesideItAndEnds) {
    qvtest::TempDir temp;
    const fs::path rules = temp.path() / "rules.d";
    const fs::path udevLog = temp.path() / "udevadm.log";
    const fs::path udevTool = temp.path() / "udevadm";
    // The udevadm script logs its arguments and fails with exit 1.
    WriteScript(udevTool, "printf '%s\\n' \"$*\" >> '" + udevLog.string() + "'\nexit 1\n");

    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the window open without a display.
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("QV_OS_VERSION", "nt-6.0");
    env.insert("QV_DRIVERPKG_RULES_DIR", Q(rules));
    env.insert("QV_DRIVERPKG_SYSFS", Q(temp.path() / "sys"));
    env.insert("QV_DRIVERPKG_UDEVADM", Q(udevTool));
    process.setProcessEnvironment(env);
    process.start(Q(qvtest::BinDir() / "drvsetup"), {});
    ASSERT_TRUE(process.waitForFinished(60000)) << "drvsetup did not end";
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    // drvsetup exits with 0 even though the udevadm call failed; on a mismatch its standard error
    // is printed.
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();

    // rfind from position 0 checks that the rules file starts with the header line.
    EXPECT_EQ(ReadFile(rules / "70-tavrel-link.rules").rfind("# Tavrel link interface", 0), 0u);
    // udevadm was called exactly once, with control --reload.
    EXPECT_EQ(ReadFile(udevLog), "control --reload\n");
}

}  // namespace
