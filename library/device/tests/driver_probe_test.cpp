// The driver probe through the real libQVLib.so. The probe's success lasts for the process, so these
// cases live in a binary of their own, in an order that also holds when they share one process.

#include <gtest/gtest.h>

#include <filesystem>

#include "app/qvlib/qvlib.h"
#include "tools/testsupport/test_support.h"

namespace {

TEST(DriverProbe, ALibraryWithoutTheDriverFunctionsIsNoDriver) {
    qvtest::ScopedEnv name("QVLIB_D2XX", (qvtest::BinDir() / "libQVLib.so").string());
    EXPECT_EQ(QVLib::CheckForDriver(), 0);
    EXPECT_EQ(QVLib::EnumerateDevices(), 0);
    EXPECT_EQ(QVLib::GetDeviceCount(), 0);
}

TEST(DriverProbe, AMissingDriverLibraryIsFoundOnceItAppears) {
    qvtest::TempDir folder;
    const std::filesystem::path driver = folder.path() / "libd2xxsim.so";
    qvtest::ScopedEnv name("QVLIB_D2XX", driver.string());
    qvtest::ScopedEnv chips("D2XXSIM_DEVICES", "wyndle");
    qvtest::ScopedEnv state("D2XXSIM_STATE", "");

    EXPECT_EQ(QVLib::CheckForDriver(), 0);
    EXPECT_EQ(QVLib::EnumerateDevices(), 0);
    EXPECT_EQ(QVLib::GetDeviceCount(), 0);
    EXPECT_EQ(QVLib::OpenDevice(0), 0);
    EXPECT_EQ(QVLib::IsDeviceOpen(), 0);
    EXPECT_EQ(QVLib::ProgramDevice("Wyndle", "Pellmark", "PK", "PK1"), 0);
    int32_t failed = 7;
    EXPECT_EQ(QVLib::SendPacket(1, nullptr, 0), -1);
    EXPECT_EQ(QVLib::SendQueue(&failed), -1);
    EXPECT_EQ(failed, -1);
    // Still missing: the next probe tries again and fails again.
    EXPECT_EQ(QVLib::CheckForDriver(), 0);

    std::filesystem::copy_file(qvtest::BinDir() / "libd2xxsim.so", driver);
    EXPECT_EQ(QVLib::CheckForDriver(), -1);
    QVLib::EnumerateDevices();
    EXPECT_EQ(QVLib::GetDeviceCount(), 1);
}

}  // namespace
