#pragma once

// The simulated link chips of libd2xxsim.so, and the devices behind them, for tests that run the
// real libQVLib.so (which loads the same simulator as its driver, so both reach the same chips).
//
//     qvtest::SimulatedDevices devices;         // points QVLIB_D2XX at the build's simulator
//     const uint32_t chip = devices.Plug("wyndle").at(0);
//     devices.FaultReply(chip, 51, 2, D2XXSIM_REPLY_DROP);
//     ...
//     EXPECT_EQ(devices.Log(chip).back(), (qvtest::DevicePacket{127, {}}));
//
// Failed control calls (an unknown chip, a refused fault) are reported as test failures.

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/d2xxsim/d2xxsim_client.h"

namespace qvtest {

using Bytes = std::vector<uint8_t>;

// One packet as a device received it: its channel and payload.
struct DevicePacket {
    int32_t channel = -1;
    Bytes payload;
    bool operator==(const DevicePacket&) const = default;
};
std::ostream& operator<<(std::ostream& out, const DevicePacket& packet);

class SimulatedDevices {
  public:
    SimulatedDevices();
    ~SimulatedDevices();
    SimulatedDevices(const SimulatedDevices&) = delete;
    SimulatedDevices& operator=(const SimulatedDevices&) = delete;

    // Starts the simulator afresh (every chip, handle, fault and log forgotten) with the chips of the
    // comma-separated kinds plugged in ("wyndle,blank", "" for none) at 0x1001, 0x1002, ...; their
    // EEPROM and memory persist in stateFolder when one is given; paced runs the line at 19200 baud.
    // Returns their locations in plug order.
    std::vector<uint32_t> Plug(const std::string& kinds, const std::string& stateFolder = "",
                               bool paced = false);
    // Plugs one more chip in (location 0: the next free one); returns its location, 0 when refused.
    uint32_t Attach(const std::string& kind, uint32_t location = 0);
    // Unplugs the chip: it keeps its EEPROM and memory for when it is plugged in again there.
    void Detach(uint32_t location);
    // The chips plugged in, in the order the driver lists them.
    std::vector<uint32_t> Locations() const;

    // The device's own memory (the product's layout): seeding writes bytes at offset, Memory reads
    // length bytes from offset (fewer at the end of the memory), or all of it.
    void Seed(uint32_t location, uint32_t offset, const Bytes& bytes);
    Bytes Memory(uint32_t location, uint32_t offset, uint32_t length) const;
    Bytes Memory(uint32_t location) const;

    // Every packet the device received, in order (exit requests included), and forgetting them.
    std::vector<DevicePacket> Log(uint32_t location) const;
    void ClearLog(uint32_t location);

    // Lasting faults (D2XXSIM_FAULT_* bits, replacing the chip's set), and one fault on the nth reply
    // the device sends on replyChannel from now on (-1: the nth reply on any channel); kind is a
    // D2XXSIM_REPLY_* or one of the product's own. Faults belong to the chip and go with it.
    void SetFaults(uint32_t location, uint32_t faults);
    void FaultReply(uint32_t location, int32_t replyChannel, uint32_t nth, int32_t kind,
                    uint32_t delayMs = 0);
    // The device loses contact once the host has read its nth reply on replyChannel from now on: the
    // chip is unplugged for forMs and then plugged in again there, its device started afresh.
    void LoseContact(uint32_t location, int32_t replyChannel, uint32_t nth, uint32_t forMs) {
        FaultReply(location, replyChannel, nth, D2XXSIM_REPLY_LOSE_CONTACT, forMs);
    }

    d2xxsim_eeprom Eeprom(uint32_t location) const;
    void WriteEeprom(uint32_t location, const d2xxsim_eeprom& eeprom);
    d2xxsim_line Line(uint32_t location) const;

    // The control API itself, for what the calls above do not cover.
    d2xxsim::Client& control() { return *client_; }

  private:
    std::unique_ptr<d2xxsim::Client> client_;
};

}  // namespace qvtest
