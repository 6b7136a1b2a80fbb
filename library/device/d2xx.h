#pragma once

// The D2XX driver functions this library calls, and the records they take.
//
// Only the functions the library uses are declared here. The driver library is loaded at run time and
// each function is bound by name, so these declarations serve as the types of those bindings.

#include <cstddef>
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
// FT_SetDataCharacteristics
constexpr uint8_t kBits8 = 8;
constexpr uint8_t kStopBits2 = 2;
constexpr uint8_t kParityNone = 0;
// FT_SetFlowControl
constexpr uint16_t kFlowNone = 0;
// A CBUS function value: the pin is free for bit-bang.
constexpr uint8_t kCbusIoMode = 10;

// The records below follow the layout FTDI publishes for the D2XX library (D2XX Programmer's Guide,
// FT_DEVICE_LIST_INFO_NODE and FT_PROGRAM_DATA), field for field, in order: DWORD is 32 bits, WORD 16,
// UCHAR 8, and the strings and the handle are pointers, with the compiler's natural alignment. On
// 64-bit Linux that makes both records 104 bytes; the checks below hold the offsets the library uses.

// One entry of the driver's device list. Only the location id is read.
struct FT_DEVICE_LIST_INFO_NODE {
    uint32_t Flags;
    uint32_t Type;
    uint32_t ID;
    uint32_t LocId;
    char SerialNumber[16];
    char Description[64];
    Handle ftHandle;
};

// The EEPROM program-data record in its version-2 (FT232R) form, which FT_EE_Read fills and
// FT_EE_Program writes. The caller zeroes it, sets the signatures and version, and points the four
// strings at buffers of at least kDescriptionSize / kManufacturerSize / kManufacturerIdSize /
// kSerialNumberSize bytes.
struct FT_PROGRAM_DATA {
    uint32_t Signature1;  // 0
    uint32_t Signature2;  // 0xFFFFFFFF
    uint32_t Version;     // 2: the record ends with the FT232R fields
    uint16_t VendorId;
    uint16_t ProductId;
    char* Manufacturer;
    char* ManufacturerId;
    char* Description;
    char* SerialNumber;
    uint16_t MaxPower;  // mA
    uint16_t PnP;
    uint16_t SelfPowered;
    uint16_t RemoteWakeup;
    // FT232B fields
    uint8_t Rev4;
    uint8_t IsoIn;
    uint8_t IsoOut;
    uint8_t PullDownEnable;
    uint8_t SerNumEnable;
    uint8_t USBVersionEnable;
    uint16_t USBVersion;
    // FT2232 fields
    uint8_t Rev5;
    uint8_t IsoInA;
    uint8_t IsoInB;
    uint8_t IsoOutA;
    uint8_t IsoOutB;
    uint8_t PullDownEnable5;
    uint8_t SerNumEnable5;
    uint8_t USBVersionEnable5;
    uint16_t USBVersion5;
    uint8_t AIsHighCurrent;
    uint8_t BIsHighCurrent;
    uint8_t IFAIsFifo;
    uint8_t IFAIsFifoTar;
    uint8_t IFAIsFastSer;
    uint8_t AIsVCP;
    uint8_t IFBIsFifo;
    uint8_t IFBIsFifoTar;
    uint8_t IFBIsFastSer;
    uint8_t BIsVCP;
    // FT232R fields
    uint8_t UseExtOsc;
    uint8_t HighDriveIOs;
    uint8_t EndpointSize;
    uint8_t PullDownEnableR;
    uint8_t SerNumEnableR;
    uint8_t InvertTXD;
    uint8_t InvertRXD;
    uint8_t InvertRTS;
    uint8_t InvertCTS;
    uint8_t InvertDTR;
    uint8_t InvertDSR;
    uint8_t InvertDCD;
    uint8_t InvertRI;
    uint8_t Cbus0;
    uint8_t Cbus1;
    uint8_t Cbus2;
    uint8_t Cbus3;
    uint8_t Cbus4;
    uint8_t RIsD2XX;
};

static_assert(sizeof(void*) == 8, "the records are checked for the 64-bit layout");
static_assert(sizeof(FT_DEVICE_LIST_INFO_NODE) == 104);
static_assert(offsetof(FT_DEVICE_LIST_INFO_NODE, LocId) == 12);
static_assert(offsetof(FT_DEVICE_LIST_INFO_NODE, SerialNumber) == 16);
static_assert(offsetof(FT_DEVICE_LIST_INFO_NODE, Description) == 32);
static_assert(offsetof(FT_DEVICE_LIST_INFO_NODE, ftHandle) == 96);
static_assert(sizeof(FT_PROGRAM_DATA) == 104);
static_assert(offsetof(FT_PROGRAM_DATA, Version) == 8);
static_assert(offsetof(FT_PROGRAM_DATA, VendorId) == 12);
static_assert(offsetof(FT_PROGRAM_DATA, Manufacturer) == 16);
static_assert(offsetof(FT_PROGRAM_DATA, ManufacturerId) == 24);
static_assert(offsetof(FT_PROGRAM_DATA, Description) == 32);
static_assert(offsetof(FT_PROGRAM_DATA, SerialNumber) == 40);
static_assert(offsetof(FT_PROGRAM_DATA, MaxPower) == 48);
static_assert(offsetof(FT_PROGRAM_DATA, SelfPowered) == 52);
static_assert(offsetof(FT_PROGRAM_DATA, RemoteWakeup) == 54);
static_assert(offsetof(FT_PROGRAM_DATA, HighDriveIOs) == 85);
static_assert(offsetof(FT_PROGRAM_DATA, InvertTXD) == 89);
static_assert(offsetof(FT_PROGRAM_DATA, InvertRXD) == 90);
static_assert(offsetof(FT_PROGRAM_DATA, Cbus0) == 97);
static_assert(offsetof(FT_PROGRAM_DATA, Cbus3) == 100);
static_assert(offsetof(FT_PROGRAM_DATA, Cbus4) == 101);
static_assert(offsetof(FT_PROGRAM_DATA, RIsD2XX) == 102);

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
d2xx::Status FT_EE_Program(d2xx::Handle handle, d2xx::FT_PROGRAM_DATA* data);
d2xx::Status FT_EE_Read(d2xx::Handle handle, d2xx::FT_PROGRAM_DATA* data);
d2xx::Status FT_CreateDeviceInfoList(uint32_t* count);
d2xx::Status FT_GetDeviceInfoList(d2xx::FT_DEVICE_LIST_INFO_NODE* nodes, uint32_t* count);
}
