#pragma once

// A test fixture for driving the real libQVLib.so against the simulated driver in the same process.
// Each test starts with no device open in the library and with the simulator reset to the chips the
// test names (none by default), so tests do not depend on each other's state.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/qvlib/qvlib.h"
#include "platform/d2xxsim/d2xxsim_client.h"
#include "tools/testsupport/test_support.h"

namespace qvtest {

class SimulatedLink : public ::testing::Test {
  protected:
    void SetUp() override {
        UseSimulatedDriver();
        sim_ = std::make_unique<d2xxsim::Client>();
        QVLib::CloseDevice();
        Plug("");
    }

    void TearDown() override {
        QVLib::CloseDevice();
        Plug("");
    }

    // Resets the simulator with the listed chips (as D2XXSIM_DEVICES would), the state folder and the
    // pacing given, and enumerates them.
    void Plug(const std::string& devices, const std::string& stateFolder = "", bool realtime = false) {
        ScopedEnv chips("D2XXSIM_DEVICES", devices);
        ScopedEnv state("D2XXSIM_STATE", stateFolder);
        ScopedEnv paced("D2XXSIM_REALTIME", realtime ? "1" : "0");
        sim().reset();
        QVLib::EnumerateDevices();
    }

    // Enumerates and opens the only chip; returns its location id.
    uint32_t OpenOnly() {
        QVLib::EnumerateDevices();
        EXPECT_EQ(QVLib::GetDeviceCount(), 1);
        EXPECT_EQ(QVLib::OpenDevice(0), -1);
        return sim().chip_location(0);
    }

    struct Received {
        int32_t channel = -1;
        std::vector<uint8_t> payload;
    };

    // One ReceivePacket with its payload; channel -1 when none came.
    static Received ReceiveOne() {
        Received r;
        int32_t channel = -1;
        int32_t length = -1;
        if (QVLib::ReceivePacket(&channel, &length) != -1) {
            return r;
        }
        r.channel = channel;
        r.payload.resize(static_cast<size_t>(length));
        if (length > 0) {
            EXPECT_EQ(QVLib::ReceivePacketData(r.payload.data()), length);
        }
        return r;
    }

    // The packets the device logged, as channel and payload.
    std::vector<Received> DeviceLog(uint32_t location) {
        std::vector<Received> log;
        const int32_t count = sim().request_count(location);
        for (int32_t i = 0; i < count; ++i) {
            Received r;
            const int32_t length = sim().request_get(location, i, &r.channel, nullptr, 0);
            r.payload.resize(static_cast<size_t>(length));
            sim().request_get(location, i, &r.channel, r.payload.data(), static_cast<uint32_t>(length));
            log.push_back(r);
        }
        return log;
    }

    d2xxsim::Client& sim() { return *sim_; }

  private:
    std::unique_ptr<d2xxsim::Client> sim_;
};

}  // namespace qvtest
