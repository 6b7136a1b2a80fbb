#pragma once

// The D2XX driver functions this library calls, and the records they take.
//
// Only what the library uses is declared here. The driver library is loaded at run time and each
// function is bound by name, so these declarations serve as the types of those bindings (and as the
// definitions that the simulated driver library in platform/d2xxsim implements).

#include <cstdint>

namespace d2xx {

using Handle = void*;
using Status = uint32_t;

constexpr Status kOk = 0;

// FT_OpenEx: the argument is a location id.
constexpr uint32_t kOpenByLocation = 4;
// FT_SetBitMode: CBUS bit-bang. The mask's high nibble selects the outputs among CBUS0-3, its low
// nibble the levels they drive.
constexpr uint8_t kBitModeCbusBitBang = 0x20;
constexpr uint8_t kBitModeReset = 0x00;
// FT_SetDataCharacteristics
constexpr uint8_t kBits8 = 8;
constexpr uint8_t kStopBits2 = 2;
constexpr uint8_t kParityNone = 0;
// FT_SetFlowControl
constexpr uint16_t kFlowNone = 0;
// A CBUS function value: the pin is free for bit-bang.
constexpr uint8_t kCbusIoMode = 10;

// One entry of the driver's device list. Only the location id is read; the node is 100 bytes.
struct DeviceListNode {
    uint8_t reserved1[12];
    uint32_t LocId;
    uint8_t reserved2[84];
};
static_assert(sizeof(DeviceListNode) == 100);

// The EEPROM program-data record as this library fills it for FT_EE_Read and FT_EE_Program.
// The caller zeroes it, sets the signatures and version, and points the four strings at buffers
// of at least kDescriptionSize / kManufacturerSize / kManufacturerIdSize / kSerialNumberSize bytes.
struct ProgramData {
    uint32_t Signature1;  // 0
    uint32_t Signature2;  // 0xFFFFFFFF
    uint32_t Version;     // 2: the FT232R form
    uint16_t VendorId;
    uint16_t ProductId;
    char* Manufacturer;
    char* ManufacturerId;
    char* Description;
    char* SerialNumber;
    uint16_t MaxPower;  // mA
    uint8_t HighDriveIOs;
    uint8_t InvertTXD;
    uint8_t InvertRXD;
    uint8_t Cbus0;
    uint8_t Cbus1;
    uint8_t Cbus2;
    uint8_t Cbus3;
    uint8_t Cbus4;
    uint8_t RIsD2XX;
};

constexpr uint32_t kSignature1 = 0;
constexpr uint32_t kSignature2 = 0xFFFFFFFF;
constexpr uint32_t kProgramDataVersion = 2;
constexpr uint32_t kDescriptionSize = 64;
constexpr uint32_t kManufacturerSize = 64;
constexpr uint32_t kManufacturerIdSize = 64;
constexpr uint32_t kSerialNumberSize = 32;

}  // namespace d2xx

extern "C" {
d2xx::Status FT_Close(d2xx::Handle handle);
d2xx::Status FT_Read(d2xx::Handle handle, void* buffer, uint32_t bytesWanted, uint32_t* bytesRead);
d2xx::Status FT_Write(d2xx::Handle handle, void* buffer, uint32_t count, uint32_t* bytesWritten);
d2xx::Status FT_SetBaudRate(d2xx::Handle handle, uint32_t baudRate);
d2xx::Status FT_SetDataCharacteristics(d2xx::Handle handle, uint8_t wordLength, uint8_t stopBits,
                                       uint8_t parity);
d2xx::Status FT_SetFlowControl(d2xx::Handle handle, uint16_t flowControl, uint8_t xon, uint8_t xoff);
d2xx::Status FT_SetTimeouts(d2xx::Handle handle, uint32_t readTimeoutMs, uint32_t writeTimeoutMs);
d2xx::Status FT_GetStatus(d2xx::Handle handle, uint32_t* receiveQueueBytes, uint32_t* transmitQueueBytes,
                          uint32_t* eventStatus);
d2xx::Status FT_OpenEx(void* argument, uint32_t flags, d2xx::Handle* handle);
d2xx::Status FT_SetBitMode(d2xx::Handle handle, uint8_t mask, uint8_t mode);
d2xx::Status FT_EE_Program(d2xx::Handle handle, d2xx::ProgramData* data);
d2xx::Status FT_EE_Read(d2xx::Handle handle, d2xx::ProgramData* data);
d2xx::Status FT_CreateDeviceInfoList(uint32_t* count);
d2xx::Status FT_GetDeviceInfoList(d2xx::DeviceListNode* nodes, uint32_t* count);
}
