/*
 * Test-side wrapper over the simulator's control client. Plug restarts the simulator with a chip
 * list, setting the simulator's environment only while the client resets. Later calls address
 * chips by location: attaching, detaching, seeding and reading device memory, reading request
 * logs, setting faults, and reading EEPROM or line state. Each control call's result is checked,
 * and an unexpected one is reported as a test failure naming the location in hex. In that case the
 * helpers still return a value: an empty or shortened byte vector, or a zero-initialised struct.
 */
#include "tools/testsupport/simulated_devices.h"

#include <gtest/gtest.h>

#include "tools/testsupport/test_support.h"

namespace qvtest {
namespace {

// Formats a location such as 4097 as "0x1001", for failure messages.
std::string Hex(uint32_t location) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", location);
    return text;
}

}  // namespace

// Prints channel 127 with payload {1, 2} as "127 [1 2]".
std::ostream& operator<<(std::ostream& out, const DevicePacket& packet) {
    out << packet.channel << " [";
    for (size_t i = 0; i < packet.payload.size(); ++i) {
        // The int cast makes payload bytes print as numbers, not as characters.
        out << (i ? " " : "") << int(packet.payload[i]);
    }
    return out << "]";
}

SimulatedDevices::SimulatedDevices() {
    // The simulated driver is chosen before the client is made.
    UseSimulatedDriver();
    client_ = std::make_unique<d2xxsim::Client>();
}

SimulatedDevices::~SimulatedDevices() = default;

std::vector<uint32_t> SimulatedDevices::Plug(const std::string& kinds, const std::string& stateFolder,
                                             bool paced) {
    {
        // These variables are set only while reset runs, and are put back as the block ends.
        ScopedEnv chips("D2XXSIM_DEVICES", kinds);
        ScopedEnv state("D2XXSIM_STATE", stateFolder);
        ScopedEnv pacing("D2XXSIM_REALTIME", paced ? "1" : "0");
        client_->reset();
    }
    // Reads the plugged chips back from the client rather than from kinds.
    return Locations();
}

uint32_t SimulatedDevices::Attach(const std::string& kind, uint32_t location) {
    return client_->attach(kind.c_str(), location);
}

void SimulatedDevices::Detach(uint32_t location) {
    // The client returns 1 when a chip was at the location.
    EXPECT_EQ(client_->detach(location), 1) << "no chip at " << Hex(location);
}

std::vector<uint32_t> SimulatedDevices::Locations() const {
    std::vector<uint32_t> locations;
    const int32_t count = client_->chip_count();
    for (int32_t i = 0; i < count; ++i) {
        locations.push_back(client_->chip_location(i));
    }
    return locations;
}

void SimulatedDevices::Seed(uint32_t location, uint32_t offset, const Bytes& bytes) {
    // The client returns 1 when the bytes were written.
    EXPECT_EQ(client_->memory_write(location, offset, bytes.data(), static_cast<uint32_t>(bytes.size())), 1)
        << "no device memory at " << Hex(location);
}

Bytes SimulatedDevices::Memory(uint32_t location, uint32_t offset, uint32_t length) const {
    Bytes bytes(length);
    const int32_t read = client_->memory_read(location, offset, bytes.data(), length);
    EXPECT_GE(read, 0) << "no device memory at " << Hex(location);
    // A read near the end returns fewer bytes, and the vector is trimmed to that count. A negative
    // result gives an empty vector.
    bytes.resize(read > 0 ? static_cast<size_t>(read) : 0);
    return bytes;
}

Bytes SimulatedDevices::Memory(uint32_t location) const {
    const int32_t size = client_->memory_size(location);
    EXPECT_GE(size, 0) << "no device memory at " << Hex(location);
    // A size of 0 or less returns an empty vector without reading.
    return size > 0 ? Memory(location, 0, static_cast<uint32_t>(size)) : Bytes{};
}

std::vector<DevicePacket> SimulatedDevices::Log(uint32_t location) const {
    std::vector<DevicePacket> log;
    const int32_t count = client_->request_count(location);
    EXPECT_GE(count, 0) << "no chip at " << Hex(location);
    for (int32_t i = 0; i < count; ++i) {
        DevicePacket packet;
        // The first call, with no buffer, yields the payload length. The second fills a buffer of
        // that size.
        const int32_t length = client_->request_get(location, i, &packet.channel, nullptr, 0);
        packet.payload.resize(static_cast<size_t>(length));
        client_->request_get(location, i, &packet.channel, packet.payload.data(),
                             static_cast<uint32_t>(length));
        log.push_back(packet);
    }
    return log;
}

void SimulatedDevices::ClearLog(uint32_t location) {
    EXPECT_EQ(client_->request_clear(location), 1) << "no chip at " << Hex(location);
}

void SimulatedDevices::SetFaults(uint32_t location, uint32_t faults) {
    EXPECT_EQ(client_->set_faults(location, faults), 1) << "no chip at " << Hex(location);
}

void SimulatedDevices::FaultReply(uint32_t location, int32_t replyChannel, uint32_t nth, int32_t kind,
                                  uint32_t delayMs) {
    // Failure messages include the fault kind, reply number, channel and location, since a refused
    // fault has several possible causes.
    EXPECT_EQ(client_->fault_channel(location, replyChannel, nth, kind, delayMs), 1)
        << "fault " << kind << " refused for reply " << nth << " on channel " << replyChannel << " at "
        << Hex(location);
}

d2xxsim_eeprom SimulatedDevices::Eeprom(uint32_t location) const {
    d2xxsim_eeprom eeprom{};
    // On failure the zero-initialised struct is returned.
    EXPECT_EQ(client_->eeprom_read(location, &eeprom), 1) << "no chip at " << Hex(location);
    return eeprom;
}

void SimulatedDevices::WriteEeprom(uint32_t location, const d2xxsim_eeprom& eeprom) {
    EXPECT_EQ(client_->eeprom_write(location, &eeprom), 1) << "no chip at " << Hex(location);
}

d2xxsim_line SimulatedDevices::Line(uint32_t location) const {
    d2xxsim_line line{};
    // On failure the zero-initialised line state is returned.
    EXPECT_EQ(client_->line_state(location, &line), 1) << "no chip at " << Hex(location);
    return line;
}

}  // namespace qvtest
