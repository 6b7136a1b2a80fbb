/*
 * Wraps the D2XX driver calls that the library makes for its chips: opening by location,
 * configuring the serial line and CBUS pins, reading and writing, pulsing a reset, and reading or
 * programming the EEPROM identity. Every function first checks, through CanCall or ProbeDriver,
 * that the driver can be reached. When it cannot, the function returns false, an empty list or a
 * null handle without calling the driver. BuildDeviceList ties the parts together: ListLocations
 * asks the driver for its device list, and each location is opened, its identity read into a
 * DeviceList and its handle closed again.
 */
#include "library/device/device_access.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "library/device/driver.h"

namespace qvlib {
namespace {

// The program-data record with its four string buffers, zeroed and signed before every use.
struct ProgramRecord {
    d2xx::FT_PROGRAM_DATA data;
    char description[d2xx::kDescriptionSize];
    char manufacturer[d2xx::kManufacturerSize];
    char manufacturerId[d2xx::kManufacturerIdSize];
    char serialNumber[d2xx::kSerialNumberSize];

    // Zeroing leaves every field the driver does not fill at 0 and keeps each string buffer
    // zero-terminated.
    ProgramRecord() {
        std::memset(&data, 0, sizeof data);
        std::memset(description, 0, sizeof description);
        std::memset(manufacturer, 0, sizeof manufacturer);
        std::memset(manufacturerId, 0, sizeof manufacturerId);
        std::memset(serialNumber, 0, sizeof serialNumber);
        data.Signature1 = d2xx::kSignature1;
        data.Signature2 = d2xx::kSignature2;
        data.Version = d2xx::kProgramDataVersion;
        data.Description = description;
        data.Manufacturer = manufacturer;
        data.ManufacturerId = manufacturerId;
        data.SerialNumber = serialNumber;
    }
    // The record's string pointers point into this object's own buffers, so a copy would still
    // point at the original's buffers.
    ProgramRecord(const ProgramRecord&) = delete;
    ProgramRecord& operator=(const ProgramRecord&) = delete;
};

// The buffer's text up to its first zero byte, never past its end.
std::string BufferText(const char* buffer, size_t size) {
    // strnlen stops at size when no zero byte is present, so a full buffer yields exactly size
    // characters.
    return std::string(buffer, strnlen(buffer, size));
}

constexpr uint8_t kAllHigh = 0xFF;  // CBUS0-3 outputs, all high
constexpr uint8_t kAllLow = 0xF0;   // CBUS0-3 outputs, all low
constexpr uint16_t kMaxPowerMilliamps = 500;

// A null handle or an unreachable driver makes every caller fail without a driver call.
bool CanCall(d2xx::Handle handle) {
    return handle != nullptr && ProbeDriver();
}

}  // namespace

void DeviceHandle::SetUpLine(d2xx::Handle handle) {
    // The handle is stored even when the driver cannot be called, and later calls check it again.
    handle_ = handle;
    if (!CanCall(handle_)) {
        return;
    }
    const D2xxFunctions& ft = Driver();
    // 19200 baud, 8 data bits, 2 stop bits, no parity and no flow control, then CBUS0-3 driven
    // high; the statuses of these calls are not checked.
    ft.SetBaudRate(handle_, 19200);
    ft.SetDataCharacteristics(handle_, d2xx::kBits8, d2xx::kStopBits2, d2xx::kParityNone);
    ft.SetFlowControl(handle_, d2xx::kFlowNone, 0, 0);
    ft.SetBitMode(handle_, kAllHigh, d2xx::kBitModeCbusBitBang);
}

bool DeviceHandle::Read(uint8_t* buffer, uint32_t wanted, uint32_t& read) const {
    // read is cleared first so a failed call reports 0 bytes.
    read = 0;
    return CanCall(handle_) && Driver().Read(handle_, buffer, wanted, &read) == d2xx::kOk;
}

bool DeviceHandle::Write(const uint8_t* bytes, uint32_t count, uint32_t& written) const {
    written = 0;
    // The driver takes a non-const buffer but only reads from it.
    return CanCall(handle_) &&
           Driver().Write(handle_, const_cast<uint8_t*>(bytes), count, &written) == d2xx::kOk;
}

bool DeviceHandle::SetTimeouts(uint32_t readTimeoutMs, uint32_t writeTimeoutMs) const {
    return CanCall(handle_) && Driver().SetTimeouts(handle_, readTimeoutMs, writeTimeoutMs) == d2xx::kOk;
}

void DeviceHandle::PulseReset() const {
    const bool open = CanCall(handle_);
    if (open) {
        Driver().SetBitMode(handle_, kAllLow, d2xx::kBitModeCbusBitBang);
    }
    // The sleeps run even without a handle: 100 ms with the lines low, then 250 ms after they go
    // high.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (open) {
        Driver().SetBitMode(handle_, kAllHigh, d2xx::kBitModeCbusBitBang);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
}

bool DeviceHandle::ReadIdentity(DeviceInfo& info) const {
    if (!CanCall(handle_)) {
        return false;
    }
    // A fresh record for each read means nothing from an earlier read carries over, and info
    // changes only when the read succeeds.
    ProgramRecord record;
    if (Driver().EE_Read(handle_, &record.data) != d2xx::kOk) {
        return false;
    }
    info.Description = BufferText(record.description, sizeof record.description);
    info.Manufacturer = BufferText(record.manufacturer, sizeof record.manufacturer);
    info.ManufacturerId = BufferText(record.manufacturerId, sizeof record.manufacturerId);
    info.SerialNumber = BufferText(record.serialNumber, sizeof record.serialNumber);
    info.InvertRXD = record.data.InvertRXD != 0;
    info.InvertTXD = record.data.InvertTXD != 0;
    return true;
}

bool DeviceHandle::ProgramIdentity(const DeviceInfo& info) const {
    if (!CanCall(handle_)) {
        return false;
    }
    ProgramRecord record;
    if (Driver().EE_Read(handle_, &record.data) != d2xx::kOk) {
        return false;
    }
    // Whatever the read gave stays, except what the identity sets. The strings are copies the
    // driver may read until their zero byte.
    std::string description = info.Description;
    std::string manufacturer = info.Manufacturer;
    std::string manufacturerId = info.ManufacturerId;
    std::string serialNumber = info.SerialNumber;
    // std::string::data() is zero-terminated, and these copies live until EE_Program returns.
    record.data.Description = description.data();
    record.data.Manufacturer = manufacturer.data();
    record.data.ManufacturerId = manufacturerId.data();
    record.data.SerialNumber = serialNumber.data();
    record.data.InvertRXD = info.InvertRXD ? 1 : 0;
    record.data.InvertTXD = info.InvertTXD ? 1 : 0;
    // CBUS0-3 are set to I/O mode, which frees them for the bit-bang that SetUpLine and PulseReset
    // use; Cbus4 keeps the value that was read.
    record.data.Cbus0 = d2xx::kCbusIoMode;
    record.data.Cbus1 = d2xx::kCbusIoMode;
    record.data.Cbus2 = d2xx::kCbusIoMode;
    record.data.Cbus3 = d2xx::kCbusIoMode;
    record.data.HighDriveIOs = 1;
    record.data.RIsD2XX = 1;
    // This limit is written together with every other field read back above.
    record.data.MaxPower = kMaxPowerMilliamps;
    return Driver().EE_Program(handle_, &record.data) == d2xx::kOk;
}

std::vector<uint32_t> ListLocations() {
    std::vector<uint32_t> locations;
    if (!ProbeDriver()) {
        return locations;
    }
    const D2xxFunctions& ft = Driver();
    uint32_t count = 0;
    // An error or an empty list returns no locations without making the second call.
    if (ft.CreateDeviceInfoList(&count) != d2xx::kOk || count == 0) {
        return locations;
    }
    std::vector<d2xx::FT_DEVICE_LIST_INFO_NODE> nodes(count);
    // listed goes in as the number of nodes provided and comes back as the number the driver
    // reports.
    uint32_t listed = count;
    if (ft.GetDeviceInfoList(nodes.data(), &listed) == d2xx::kOk && listed != 0) {
        // Never read past the nodes we handed over, whatever count the driver reports.
        const uint32_t n = listed < count ? listed : count;
        for (uint32_t i = 0; i < n; ++i) {
            locations.push_back(nodes[i].LocId);
        }
    }
    return locations;
}

DeviceList BuildDeviceList() {
    DeviceList list;
    for (uint32_t location : ListLocations()) {
        // A chip that cannot be opened, or whose identity cannot be read, is left out of the list.
        d2xx::Handle handle = OpenByLocation(location);
        if (!handle) {
            continue;
        }
        // Only the identity is read: the line of a chip opened for listing is left as it was.
        DeviceInfo info;
        if (DeviceHandle(handle).ReadIdentity(info)) {
            list.Set(location, info);
        }
        // The handle is closed in either case, and CloseDeviceHandle also nulls the local copy.
        CloseDeviceHandle(handle);
    }
    return list;
}

d2xx::Handle OpenByLocation(uint32_t locationId) {
    if (!ProbeDriver()) {
        return nullptr;
    }
    d2xx::Handle handle = nullptr;
    // The location id travels in the pointer argument itself, which kOpenByLocation tells the
    // driver to expect.
    void* argument = reinterpret_cast<void*>(static_cast<uintptr_t>(locationId));
    if (Driver().OpenEx(argument, d2xx::kOpenByLocation, &handle) != d2xx::kOk) {
        return nullptr;
    }
    return handle;
}

bool QueryStatus(d2xx::Handle handle, bool& receivePending, bool& transmitEmpty) {
    // Both outputs stay false whenever the call fails.
    receivePending = false;
    transmitEmpty = false;
    if (!CanCall(handle)) {
        return false;
    }
    uint32_t receiveBytes = 0;
    uint32_t transmitBytes = 0;
    uint32_t events = 0;
    if (Driver().GetStatus(handle, &receiveBytes, &transmitBytes, &events) != d2xx::kOk) {
        return false;
    }
    receivePending = receiveBytes != 0;
    transmitEmpty = transmitBytes == 0;
    return true;
}

void CloseDeviceHandle(d2xx::Handle& handle) {
    if (handle && ProbeDriver()) {
        Driver().Close(handle);
    }
    // The handle is cleared even when the driver cannot be reached, so a second close does
    // nothing.
    handle = nullptr;
}

}  // namespace qvlib
