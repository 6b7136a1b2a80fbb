#pragma once

// The library's whole contact with the link chips through the D2XX driver: listing, opening by
// location, line set-up, raw reads and writes, the device's reset line and the EEPROM identity.

#include <cstdint>
#include <vector>

#include "library/device/d2xx.h"
#include "library/device/device_list.h"

namespace qvlib {

// One open chip, or none. The handle is owned by whoever opened it (see CloseDeviceHandle); copies
// of a DeviceHandle refer to the same chip.
class DeviceHandle {
  public:
    DeviceHandle() = default;
    // Refers to an open handle as it is, without touching its line.
    explicit DeviceHandle(d2xx::Handle handle) : handle_(handle) {}

    d2xx::Handle get() const { return handle_; }
    bool IsOpen() const { return handle_ != nullptr; }

    // Takes the newly opened handle and sets the line up: 19200 baud, 8 data bits, 2 stop bits, no
    // parity, no flow control, CBUS0-3 driven high. The driver's results are ignored.
    void SetUpLine(d2xx::Handle handle);

    bool Read(uint8_t* buffer, uint32_t wanted, uint32_t& read) const;
    bool Write(const uint8_t* bytes, uint32_t count, uint32_t& written) const;
    bool SetTimeouts(uint32_t readTimeoutMs, uint32_t writeTimeoutMs) const;

    // Holds the device in reset for 100 ms (CBUS0-3 low), releases it and waits 250 ms for it to
    // start. Takes the 350 ms even when no chip is open.
    void PulseReset() const;

    // The chip's EEPROM identity; false leaves info unchanged.
    bool ReadIdentity(DeviceInfo& info) const;
    // Rewrites the identity strings and inversion flags, sets CBUS0-3 to I/O mode (which the reset
    // pulse needs), high-drive I/Os, the D2XX driver and 500 mA; every other setting keeps what the
    // chip held. False when the EEPROM could not be read or programmed.
    bool ProgramIdentity(const DeviceInfo& info) const;

  private:
    d2xx::Handle handle_ = nullptr;
};

// The location ids the driver lists, in its order; empty without a driver.
std::vector<uint32_t> ListLocations();

// Opens each listed chip in turn to read its identity. Chips that cannot be opened (one already open,
// here or elsewhere) or read are left out.
DeviceList BuildDeviceList();

// The chip at the location, opened; null when it cannot be.
d2xx::Handle OpenByLocation(uint32_t locationId);

// The chip's queues: false with both outputs false when the query fails (or no chip is open).
bool QueryStatus(d2xx::Handle handle, bool& receivePending, bool& transmitEmpty);

// Closes the handle when it is set, then clears it.
void CloseDeviceHandle(d2xx::Handle& handle);

}  // namespace qvlib
