// A device that keeps sending without closing its frame, through the real libQVLib.so over a driver
// whose chip sends a scripted stream (libscripted_d2xx.so): the simulated chips only send whole
// frames.

#include <dlfcn.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <vector>

#include "app/qvlib/qvlib.h"
#include "tools/testsupport/test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The longest frame with its flags, and one read of the link beyond it.
constexpr uint64_t kOneFrameOfReading = 4096 + 2 + 1024;

class EndlessFrames : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto driver = qvtest::BinDir() / "libscripted_d2xx.so";
        setenv("QVLIB_D2XX", driver.c_str(), 1);
        driver_ = dlopen(driver.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(driver_, nullptr) << dlerror();
        send_ = reinterpret_cast<decltype(send_)>(dlsym(driver_, "scripted_d2xx_send"));
        clear_ = reinterpret_cast<decltype(clear_)>(dlsym(driver_, "scripted_d2xx_clear"));
        bytesRead_ = reinterpret_cast<decltype(bytesRead_)>(dlsym(driver_, "scripted_d2xx_bytes_read"));
        ASSERT_TRUE(send_ && clear_ && bytesRead_);
        clear_();
        ASSERT_EQ(QVLib::CheckForDriver(), -1);
        QVLib::EnumerateDevices();
        ASSERT_EQ(QVLib::GetDeviceCount(), 1);
        ASSERT_EQ(QVLib::OpenDevice(0), -1);
    }
    void TearDown() override {
        QVLib::CloseDevice();
        clear_();
        dlclose(driver_);
    }

    void Send(const Bytes& run, uint64_t repeats = 1) {
        send_(run.data(), static_cast<uint32_t>(run.size()), repeats);
    }

    // Calls ReceivePacket until a packet comes, at most calls times, each reading at most one frame's
    // worth; the channel of the packet, -1 when none came.
    int32_t ReceiveWithinBoundedReads(int calls) {
        for (int i = 0; i < calls; ++i) {
            const uint64_t before = bytesRead_();
            int32_t channel = -1, length = -1;
            const int32_t got = QVLib::ReceivePacket(&channel, &length);
            EXPECT_LE(bytesRead_() - before, kOneFrameOfReading) << "call " << i;
            if (bytesRead_() - before > kOneFrameOfReading) {
                return -1;
            }
            if (got == -1) {
                return channel;
            }
        }
        return -1;
    }

    void* driver_ = nullptr;
    void (*send_)(const uint8_t*, uint32_t, uint64_t) = nullptr;
    void (*clear_)() = nullptr;
    uint64_t (*bytesRead_)() = nullptr;
};

const Bytes kChannel1Frame{0x7E, 0x01, 0x09, 0x7E};

TEST_F(EndlessFrames, AFrameThatNeverClosesIsDroppedAndTheNextFrameComes) {
    // 16 MiB inside one frame, then a whole frame.
    Send({0x7E});
    Send({'A'}, 16u << 20);
    Send(kChannel1Frame);
    EXPECT_EQ(ReceiveWithinBoundedReads(10000), 1);
    EXPECT_EQ(bytesRead_(), (16u << 20) + 5u);
}

TEST_F(EndlessFrames, EachCallReadsAtMostAFrameOfAStreamWithoutEnd) {
    // A call that read for as long as the device sends would never return: the alarm ends the test.
    alarm(60);
    Send({0x7E});
    Send({'A', 0xFF, 0x7D}, UINT64_MAX);
    EXPECT_EQ(ReceiveWithinBoundedReads(2000), -1);
    alarm(0);
    // Once the device sends frames again, they come through.
    clear_();
    Send(kChannel1Frame);
    EXPECT_EQ(ReceiveWithinBoundedReads(3), 1);
}

}  // namespace
