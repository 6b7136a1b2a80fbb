/*
 * Test fixture over the simulated chips. SetUp and TearDown each close any open device and then
 * unplug every chip. Plug resets the simulator and enumerates again. The receive helpers read
 * packets out of the library until none is waiting.
 */
#include "tools/testsupport/simulated_link.h"

namespace qvtest {

void SimulatedLink::SetUp() {
    // The device is closed before the chip list is emptied, so the library holds nothing open when
    // the chips go.
    QVLib::CloseDevice();
    Plug("");
}

void SimulatedLink::TearDown() {
    QVLib::CloseDevice();
    Plug("");
}

std::vector<uint32_t> SimulatedLink::Plug(const std::string& kinds, const std::string& stateFolder,
                                          bool paced) {
    std::vector<uint32_t> locations = devices.Plug(kinds, stateFolder, paced);
    // Enumerating right after the reset makes the library's device count match the chips just
    // plugged.
    QVLib::EnumerateDevices();
    return locations;
}

uint32_t SimulatedLink::OpenOnly() {
    QVLib::EnumerateDevices();
    EXPECT_EQ(QVLib::GetDeviceCount(), 1);
    // The library reports success as -1, as ReceivePacket does below.
    EXPECT_EQ(QVLib::OpenDevice(0), -1);
    const std::vector<uint32_t> locations = devices.Locations();
    // Gives 0 when the simulator has no chip, so a caller can tell no chip from a real location.
    return locations.empty() ? 0 : locations.front();
}

SimulatedLink::Received SimulatedLink::ReceiveOne() {
    Received r;
    int32_t channel = -1;
    int32_t length = -1;
    // Any result other than -1 means no packet; r keeps channel -1, which ends ReceiveAll's loop.
    if (QVLib::ReceivePacket(&channel, &length) != -1) {
        return r;
    }
    r.channel = channel;
    r.payload.resize(static_cast<size_t>(length));
    // A zero-length packet skips the data read and keeps an empty payload.
    if (length > 0) {
        EXPECT_EQ(QVLib::ReceivePacketData(r.payload.data()), length);
    }
    return r;
}

std::vector<SimulatedLink::Received> SimulatedLink::ReceiveAll() {
    std::vector<Received> packets;
    for (Received r = ReceiveOne(); r.channel != -1; r = ReceiveOne()) {
        packets.push_back(r);
    }
    return packets;
}

}  // namespace qvtest
