// The device family of exports: the driver probe, the device list and the one open device.

#include "library/device/device_access.h"
#include "library/device/driver.h"
#include "library/exports/export.h"
#include "library/exports/library_state.h"
#include "library/exports/qvlib_api.h"
#include "platform/strings/bstr.h"

namespace {

// The open device handle, kept beside the packet link for GetDevice and IsDeviceOpen.
d2xx::Handle openHandle = nullptr;

// Clears the packet link together with the handle, so the link never keeps a handle that has just
// been closed.
void CloseOpenDevice() {
    qvlib::CloseDeviceHandle(openHandle);
    qvlib::State().packetLink = qvlib::PacketLink();
}

// A null target is skipped; otherwise the stored bytes are widened and replace the caller's
// string, and a null string variable receives a new one.
void StoreString(BSTR* target, const std::string& bytes) {
    if (target) {
        SysReAllocString(target, qvstr::WidenString(bytes).c_str());
    }
}

// A null argument becomes an empty string, since building a std::string from null is not allowed.
std::string BytesOrEmpty(const char* text) {
    return text ? std::string(text) : std::string();
}

}  // namespace

QV_EXPORT int32_t CheckForDriver() {
    return qvlib::BoundaryBool(qvlib::ProbeDriver());
}

QV_EXPORT int32_t EnumerateDevices() {
    // Replaces the whole list even when the driver is missing, which leaves it empty; the result
    // is always 0.
    qvlib::State().deviceList = qvlib::BuildDeviceList();
    return 0;
}

QV_EXPORT int32_t GetDeviceCount() {
    return qvlib::State().deviceList.Count();
}

QV_EXPORT void GetDeviceInfo(int32_t index, BSTR* description, BSTR* manufacturer, BSTR* manufacturerId,
                             BSTR* serialNumber) {
    uint32_t location = 0;
    qvlib::DeviceInfo info;
    // For an index outside the list, the caller's strings are left as they were.
    if (!qvlib::State().deviceList.At(index, location, info)) {
        return;
    }
    StoreString(description, info.Description);
    StoreString(manufacturer, info.Manufacturer);
    StoreString(manufacturerId, info.ManufacturerId);
    StoreString(serialNumber, info.SerialNumber);
}

QV_EXPORT int32_t OpenDevice(int32_t index) {
    // Closing first means a bad index or a refused open leaves no device open.
    CloseOpenDevice();
    uint32_t location = 0;
    qvlib::DeviceInfo info;
    if (!qvlib::State().deviceList.At(index, location, info)) {
        return qvlib::kFalse;
    }
    openHandle = qvlib::OpenByLocation(location);
    if (!openHandle) {
        return qvlib::kFalse;
    }
    qvlib::State().packetLink = qvlib::PacketLink(openHandle);
    return qvlib::kTrue;
}

QV_EXPORT void CloseDevice() {
    CloseOpenDevice();
}

QV_EXPORT intptr_t GetDevice() {
    return reinterpret_cast<intptr_t>(openHandle);
}

QV_EXPORT int32_t IsDeviceOpen() {
    return openHandle ? 1 : 0;
}

QV_EXPORT int32_t GetDeviceState(int32_t* receivePending, int32_t* transmitEmpty) {
    bool pending = false;
    bool empty = false;
    // With no device open the query fails, and on failure the outputs are left unwritten; null
    // output pointers are skipped.
    if (!qvlib::QueryStatus(openHandle, pending, empty)) {
        return qvlib::kFalse;
    }
    if (receivePending) {
        *receivePending = qvlib::BoundaryBool(pending);
    }
    if (transmitEmpty) {
        *transmitEmpty = qvlib::BoundaryBool(empty);
    }
    return qvlib::kTrue;
}

QV_EXPORT int32_t ProgramDevice(const char* description, const char* manufacturer, const char* manufacturerId,
                                const char* serialNumber) {
    qvlib::DeviceInfo info;
    info.Description = BytesOrEmpty(description);
    info.Manufacturer = BytesOrEmpty(manufacturer);
    info.ManufacturerId = BytesOrEmpty(manufacturerId);
    info.SerialNumber = BytesOrEmpty(serialNumber);
    info.InvertRXD = false;
    // Every programmed chip gets RXD not inverted and TXD inverted. With no device open, the
    // EEPROM read fails and nothing is written.
    info.InvertTXD = true;
    return qvlib::BoundaryBool(qvlib::DeviceHandle(openHandle).ProgramIdentity(info));
}
