// The driver package's installer, run as the real program against a temporary rules folder, a fake
// sysfs tree and a stub udev tool.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QProcess>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tools/testsupport/test_support.h"

namespace {

namespace fs = std::filesystem;

// Spelled out here rather than taken from the package, so the test pins the name the installer
// writes.
constexpr char kRuleName[] = "70-tavrel-link.rules";
// A separate copy of RuleText's output, so a change to the rule must be made in both places for
// the tests to pass.
constexpr char kExpectedRule[] =
    "# Tavrel link interface: FTDI FT232R, USB 0403:6001.\n"
    "# The logged-in user may open the chip, and the kernel's serial driver lets go of it so that\n"
    "# the D2XX library can claim it.\n"
    "SUBSYSTEM==\"usb\", ENV{DEVTYPE}==\"usb_device\", ATTR{idVendor}==\"0403\", ATTR{idProduct}==\"6001\", "
    "TAG+=\"uaccess\"\n"
    "ACTION==\"bind\", SUBSYSTEM==\"usb\", ENV{DEVTYPE}==\"usb_interface\", DRIVER==\"ftdi_sio\", "
    "ATTRS{idVendor}==\"0403\", ATTRS{idProduct}==\"6001\", "
    "RUN+=\"/bin/sh -c 'echo -n %k > /sys/bus/usb/drivers/ftdi_sio/unbind'\"\n";
// The stub logs "$*": one line per call, with the arguments joined by spaces, reload first and
// trigger second.
constexpr char kExpectedUdevCalls[] =
    "control --reload\n"
    "trigger --action=change --subsystem-match=usb --attr-match=idVendor=0403 --attr-match=idProduct=6001\n";

// A missing file reads as an empty string, which is what the failure cases expect from a udev log
// never written or a removed unbind file.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// Creates the parent folders first. Given a folder's path, it writes a plain file there, which
// RulesFolderCannotHoldFiles relies on.
void WriteFile(const fs::path& path, const std::string& content) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

// exitCode stays -1 when the installer did not end normally.
struct Outcome {
    int exitCode = -1;
    std::string out;
    std::string err;
};

class DriverPackage : public ::testing::Test {
  public:
    // Each test starts with an empty rules folder, a udev stub that succeeds and an ftdi_sio
    // folder holding no chip.
    void SetUp() override {
        fs::create_directories(rules_);
        WriteUdevStub(0);
        // The serial driver's folder as the kernel shows it, with its control files.
        WriteFile(DriverDir() / "bind", "");
        WriteFile(DriverDir() / "unbind", "");
        WriteFile(DriverDir() / "uevent", "");
        // The module link and the bind, unbind and uevent files have no colon, so the installer
        // must pass over them when it looks for interfaces.
        fs::create_directories(sys_ / "module" / "ftdi_sio");
        // The link is relative to sys/bus/usb/drivers/ftdi_sio: four levels up reach sys, so it
        // resolves to sys/module/ftdi_sio.
        fs::create_directory_symlink("../../../../module/ftdi_sio", DriverDir() / "module");
    }

    fs::path DriverDir() const { return sys_ / "bus" / "usb" / "drivers" / "ftdi_sio"; }
    fs::path RulePath() const { return rules_ / kRuleName; }

    // A shell script that appends its arguments to udevLog_ and exits with exitCode; owner_all
    // makes it executable.
    void WriteUdevStub(int exitCode) {
        WriteFile(udevTool_, "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" + udevLog_.string() + "'\nexit " +
                                 std::to_string(exitCode) + "\n");
        fs::permissions(udevTool_, fs::perms::owner_all);
    }

    // A USB chip at the given port with its first interface, optionally held by the serial driver.
    void AddChip(const std::string& port, const std::string& vendor, const std::string& product,
                 bool heldBySerialDriver) {
        // Mirrors the sysfs device layout, so the installer's canonical-then-parent step lands on
        // the folder holding idVendor and idProduct.
        const fs::path device = sys_ / "devices" / "pci0000:00" / "0000:00:14.0" / "usb1" / port;
        WriteFile(device / "idVendor", vendor + "\n");
        WriteFile(device / "idProduct", product + "\n");
        fs::create_directories(device / (port + ":1.0"));
        if (heldBySerialDriver) {
            // Four levels up from the driver folder reach sys, then the link goes down to the
            // interface folder, as canonical in the installer expects.
            fs::create_directory_symlink(
                "../../../../devices/pci0000:00/0000:00:14.0/usb1/" + port + "/" + port + ":1.0",
                DriverDir() / (port + ":1.0"));
        }
    }

    // What the kernel does after a write to "unbind": the interface's link leaves the driver's folder.
    void KernelDropsReleasedChips() {
        // Each line written to the fake unbind file names one interface. Its link is removed, so
        // the next run finds that chip no longer held.
        std::istringstream released(ReadFile(DriverDir() / "unbind"));
        for (std::string name; std::getline(released, name);) {
            fs::remove(DriverDir() / name);
        }
    }

    // Points all three settings into the temporary tree, so the installer touches nothing outside
    // it.
    Outcome RunPackage(const QStringList& arguments = {}) {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QV_DRIVERPKG_RULES_DIR", QString::fromStdString(rules_.string()));
        env.insert("QV_DRIVERPKG_SYSFS", QString::fromStdString(sys_.string()));
        env.insert("QV_DRIVERPKG_UDEVADM", QString::fromStdString(udevTool_.string()));
        process.setProcessEnvironment(env);
        // Starts the installer binary at this path under BinDir.
        process.start(QString::fromStdString((qvtest::BinDir() / "Drivers/FTDI/WinNT/DPInstx86").string()),
                      arguments);
        Outcome run;
        // Waits up to 60 seconds; a timeout or crash marks the test failed and leaves exitCode at
        // -1.
        if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit) {
            ADD_FAILURE() << "the installer did not end normally";
            return run;
        }
        run.exitCode = process.exitCode();
        run.out = process.readAllStandardOutput().toStdString();
        run.err = process.readAllStandardError().toStdString();
        return run;
    }

    // Declared before the paths so it is built first: members are initialised in declaration
    // order, and the paths call temp_.path().
    qvtest::TempDir temp_;
    fs::path rules_ = temp_.path() / "rules.d";
    fs::path sys_ = temp_.path() / "sys";
    fs::path udevTool_ = temp_.path() / "udevadm";
    fs::path udevLog_ = temp_.path() / "udevadm.log";
};

TEST_F(DriverPackage, InstallsTheRuleReleasesOnlyFt232rChipsAndReloadsUdev) {
    // Of these five chips, only 1-1 and 1-3.4 are FT232R interfaces held by ftdi_sio, so only they
    // may be released.
    AddChip("1-1", "0403", "6001", true);
    AddChip("1-2", "0403", "6015", true);    // another FTDI chip keeps its serial port
    AddChip("1-3.4", "0403", "6001", true);  // behind a hub
    AddChip("1-5", "1a86", "6001", true);    // another vendor's chip with the same product number
    AddChip("1-6", "0403", "6001", false);   // attached but not held

    const Outcome run = RunPackage();
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");

    EXPECT_EQ(ReadFile(RulePath()), kExpectedRule);
    struct stat info {};
    ASSERT_EQ(stat(RulePath().c_str(), &info), 0);
    // 0644 is the mode the installer sets, not mkostemp's owner-only mode.
    EXPECT_EQ(info.st_mode & 07777, 0644u);
    // Nothing but the rule is left in the rules folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(rules_), fs::directory_iterator()), 1);

    // Sorted order, one name per line, from one write per chip appended to the fake file.
    EXPECT_EQ(ReadFile(DriverDir() / "unbind"), "1-1:1.0\n1-3.4:1.0\n");
    EXPECT_EQ(ReadFile(udevLog_), kExpectedUdevCalls);
}

TEST_F(DriverPackage, ASecondRunChangesNothing) {
    AddChip("2-1", "0403", "6001", true);
    ASSERT_EQ(RunPackage().exitCode, 0);
    // Without this step, the second run would still see the chip held and write to unbind again.
    KernelDropsReleasedChips();
    struct stat before {};
    ASSERT_EQ(stat(RulePath().c_str(), &before), 0);
    const std::string unbindBefore = ReadFile(DriverDir() / "unbind");

    const Outcome second = RunPackage();
    ASSERT_EQ(second.exitCode, 0) << second.err;
    struct stat after {};
    ASSERT_EQ(stat(RulePath().c_str(), &after), 0);
    // The same inode and time stamps show that the identical rule was neither renamed over nor
    // rewritten.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(ReadFile(RulePath()), kExpectedRule);
    EXPECT_EQ(ReadFile(DriverDir() / "unbind"), unbindBefore);
    // The rules are reloaded again: harmless, and it finishes an earlier run whose udev step failed.
    EXPECT_EQ(ReadFile(udevLog_), std::string(kExpectedUdevCalls) + kExpectedUdevCalls);
}

TEST_F(DriverPackage, ReplacesAnOutdatedRuleAndCreatesAMissingRulesFolder) {
    WriteFile(RulePath(), "SUBSYSTEM==\"usb\", MODE=\"0666\"\n");
    ASSERT_EQ(RunPackage().exitCode, 0);
    EXPECT_EQ(ReadFile(RulePath()), kExpectedRule);

    // Removing the folder makes the installer create it before writing the rule.
    fs::remove_all(rules_);
    ASSERT_EQ(RunPackage().exitCode, 0);
    EXPECT_EQ(ReadFile(RulePath()), kExpectedRule);
}

// message is a substring expected in stderr; udevCalls is the exact udev log expected, empty when
// the tool never ran.
struct FailureCase {
    const char* what;
    void (*arrange)(DriverPackage&);
    QStringList arguments;
    int exitCode;
    const char* message;
    const char* udevCalls;
};

// Lets gtest print each case by its name.
void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.what;
}

class DriverPackageFailure : public DriverPackage, public ::testing::WithParamInterface<FailureCase> {};

// arrange runs on the fixture after SetUp, so it can remove or replace what SetUp built.
TEST_P(DriverPackageFailure, ReportsTheFailureAndExitsNonZero) {
    const FailureCase& c = GetParam();
    c.arrange(*this);
    const Outcome run = RunPackage(c.arguments);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(ReadFile(udevLog_), c.udevCalls);
    // No case releases a chip: the rule failure returns before the release step, and with unbind
    // removed the open fails and ReadFile gives "".
    EXPECT_EQ(ReadFile(DriverDir() / "unbind"), "");
}

// A missing tool cannot be spawned, so nothing is logged. A failing stub logs the reload only,
// because the trigger needs a successful reload. Cases are named by their what field.
INSTANTIATE_TEST_SUITE_P(
    Cases, DriverPackageFailure,
    ::testing::Values(FailureCase{"RulesFolderCannotHoldFiles",
                                  [](DriverPackage& t) {
                                      // The rules path becomes a plain file, so creating the
                                      // folder fails and the held chip stays bound.
                                      fs::remove_all(t.rules_);
                                      WriteFile(t.rules_, "not a folder");
                                      t.AddChip("3-1", "0403", "6001", true);
                                  },
                                  {},
                                  1,
                                  "Could not write the udev rule ",
                                  ""},
                      FailureCase{"HeldChipCannotBeReleased",
                                  [](DriverPackage& t) {
                                      t.AddChip("3-1", "0403", "6001", true);
                                      // Without the unbind file the open fails, yet both udev
                                      // calls still run.
                                      fs::remove(t.DriverDir() / "unbind");
                                  },
                                  {},
                                  1,
                                  "Could not release 3-1:1.0 from the kernel's serial driver: ",
                                  kExpectedUdevCalls},
                      FailureCase{"UdevToolMissing",
                                  [](DriverPackage& t) { fs::remove(t.udevTool_); },
                                  {},
                                  1,
                                  "Could not run ",
                                  ""},
                      FailureCase{"UdevToolFails",
                                  [](DriverPackage& t) { t.WriteUdevStub(1); },
                                  {},
                                  1,
                                  "control --reload failed with exit status 1",
                                  "control --reload\n"},
                      FailureCase{
                          "ArgumentsGiven", [](DriverPackage&) {}, {"/quiet"}, 2, "takes no arguments", ""}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.what); });

}  // namespace
