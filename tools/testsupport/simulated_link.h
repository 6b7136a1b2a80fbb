#pragma once

// A fixture for tests of the real libQVLib.so over the simulated chips: each test starts and ends with
// no device open in the library and no chip plugged in, so tests do not depend on each other's state.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/qvlib/qvlib.h"
#include "tools/testsupport/simulated_devices.h"
#include "tools/testsupport/test_support.h"

namespace qvtest {

class SimulatedLink : public ::testing::Test {
  protected:
    using Received = DevicePacket;

    void SetUp() override;
    void TearDown() override;

    // Starts the simulator afresh with the listed chips (see SimulatedDevices::Plug) and enumerates
    // them; returns their locations.
    std::vector<uint32_t> Plug(const std::string& kinds, const std::string& stateFolder = "",
                               bool paced = false);

    // Enumerates and opens the only chip; returns its location.
    uint32_t OpenOnly();

    // One ReceivePacket with its payload; channel -1 when none came.
    static Received ReceiveOne();
    // Every packet that is waiting now.
    static std::vector<Received> ReceiveAll();

    std::vector<DevicePacket> DeviceLog(uint32_t location) const { return devices.Log(location); }
    d2xxsim::Client& sim() { return devices.control(); }

    SimulatedDevices devices;
};

}  // namespace qvtest
