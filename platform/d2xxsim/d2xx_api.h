/*
 * Declares the D2XX status codes, flags and the two records the driver exchanges, and exports the
 * driver functions with C linkage so a program can bind them by name from the shared object.
 * Compile-time checks pin both records to fixed 64-bit offsets, so adding, removing or resizing a
 * field breaks the build rather than the binary interface. A caller counts or lists the chips,
 * opens one by its location id, and then uses the returned handle. It uses that handle for reads,
 * writes, line settings, bit mode and EEPROM access until it closes it.
 */
#pragma once

// The D2XX driver interface that libd2xxsim.so offers: the functions a program binds by name and the
// records they pass, as FTDI's D2XX Programmer's Guide publishes them. The records are laid out field
// for field in the published order with natural alignment (DWORD 32 bits, WORD 16, UCHAR 8; strings
// and handles are pointers), which on 64-bit Linux makes both of them 104 bytes.

#include <cstddef>
#include <cstdint>

namespace d2xxsim::ft {

using FT_HANDLE = void*;
using FT_STATUS = uint32_t;

// The status codes the driver functions return. FT_OK is the only success value, and the value 5
// has no name here.
constexpr FT_STATUS FT_OK = 0;
constexpr FT_STATUS FT_INVALID_HANDLE = 1;
constexpr FT_STATUS FT_DEVICE_NOT_FOUND = 2;
constexpr FT_STATUS FT_DEVICE_NOT_OPENED = 3;
constexpr FT_STATUS FT_IO_ERROR = 4;
constexpr FT_STATUS FT_INVALID_PARAMETER = 6;

// The only open flag FT_OpenEx accepts; any other flag makes it return FT_INVALID_PARAMETER before
// the simulator is touched.
constexpr uint32_t FT_OPEN_BY_LOCATION = 4;
// Values passed as the mode of FT_SetBitMode; the simulated chip keeps the last mask and mode it
// was given.
constexpr uint8_t FT_BITMODE_RESET = 0x00;
constexpr uint8_t FT_BITMODE_CBUS_BITBANG = 0x20;
// The Type value of an FT232R in a list node.
constexpr uint32_t FT_DEVICE_232R = 5;
// The bit in a node's Flags that marks the device as opened.
constexpr uint32_t FT_FLAGS_OPENED = 1;
// An FT232R CBUS function (the Cbus fields of FT_PROGRAM_DATA): the pin is free for bit-bang.
constexpr uint8_t FT_232R_CBUS_IOMODE = 10;

// One entry filled by FT_GetDeviceInfoList. Four 32-bit words end at 16, the serial number runs
// 16..32 and the description 32..96. The 8-byte handle therefore starts at 96 with no padding, and
// the record is 104 bytes.
struct FT_DEVICE_LIST_INFO_NODE {
    uint32_t Flags;
    uint32_t Type;
    uint32_t ID;
    // The value to pass as FT_OpenEx's argument to open this device.
    uint32_t LocId;
    char SerialNumber[16];
    char Description[64];
    FT_HANDLE ftHandle;
};

// Version 2 of the record: everything up to the FT232R fields.
constexpr uint32_t kProgramDataVersion = 2;

// The EEPROM record that FT_EE_Read fills and FT_EE_Program takes. The four strings are pointers,
// so no string bytes live inside the record itself.
struct FT_PROGRAM_DATA {
    uint32_t Signature1;
    uint32_t Signature2;
    // The layout revision the caller filled in; kProgramDataVersion names the one this record
    // covers.
    uint32_t Version;
    uint16_t VendorId;
    uint16_t ProductId;
    // The first pointer lands on 16 because VendorId and ProductId fill 12..16 exactly, leaving 16
    // already 8-aligned.
    char* Manufacturer;
    char* ManufacturerId;
    char* Description;
    char* SerialNumber;
    // The 16-bit settings resume at 48, right after the last pointer ends.
    uint16_t MaxPower;
    uint16_t PnP;
    uint16_t SelfPowered;
    uint16_t RemoteWakeup;
    uint8_t Rev4;
    uint8_t IsoIn;
    uint8_t IsoOut;
    uint8_t PullDownEnable;
    uint8_t SerNumEnable;
    uint8_t USBVersionEnable;
    uint16_t USBVersion;
    uint8_t Rev5;
    uint8_t IsoInA;
    uint8_t IsoInB;
    uint8_t IsoOutA;
    uint8_t IsoOutB;
    uint8_t PullDownEnable5;
    uint8_t SerNumEnable5;
    uint8_t USBVersionEnable5;
    // Offset 72: the eight single bytes from 64 end on an even offset, so this 16-bit field needs
    // no padding.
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
    uint8_t UseExtOsc;
    uint8_t HighDriveIOs;
    uint8_t EndpointSize;
    // The R-suffixed fields through RIsD2XX are the FT232R settings.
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
    // The function of each CBUS pin; FT_232R_CBUS_IOMODE frees a pin for bit-bang.
    uint8_t Cbus0;
    uint8_t Cbus1;
    uint8_t Cbus2;
    uint8_t Cbus3;
    uint8_t Cbus4;
    uint8_t RIsD2XX;
};

// The 64-bit layout, offsets counted from the published field list.
static_assert(sizeof(void*) == 8, "the records are laid out for 64-bit Linux");
// Each assert pins a field that follows padding or a run of bytes, so a reordered or resized field
// fails to compile.
static_assert(sizeof(FT_DEVICE_LIST_INFO_NODE) == 104);
static_assert(offsetof(FT_DEVICE_LIST_INFO_NODE, LocId) == 12);
static_assert(offsetof(FT_DEVICE_LIST_INFO_NODE, SerialNumber) == 16);
static_assert(offsetof(FT_DEVICE_LIST_INFO_NODE, Description) == 32);
static_assert(offsetof(FT_DEVICE_LIST_INFO_NODE, ftHandle) == 96);
// The last byte sits at 102, and the pointers' 8-byte alignment pads the record up to 104.
static_assert(sizeof(FT_PROGRAM_DATA) == 104);
static_assert(offsetof(FT_PROGRAM_DATA, VendorId) == 12);
static_assert(offsetof(FT_PROGRAM_DATA, Manufacturer) == 16);
static_assert(offsetof(FT_PROGRAM_DATA, SerialNumber) == 40);
static_assert(offsetof(FT_PROGRAM_DATA, MaxPower) == 48);
static_assert(offsetof(FT_PROGRAM_DATA, SelfPowered) == 52);
static_assert(offsetof(FT_PROGRAM_DATA, RemoteWakeup) == 54);
static_assert(offsetof(FT_PROGRAM_DATA, USBVersion) == 62);
static_assert(offsetof(FT_PROGRAM_DATA, USBVersion5) == 72);
static_assert(offsetof(FT_PROGRAM_DATA, UseExtOsc) == 84);
static_assert(offsetof(FT_PROGRAM_DATA, HighDriveIOs) == 85);
static_assert(offsetof(FT_PROGRAM_DATA, InvertTXD) == 89);
static_assert(offsetof(FT_PROGRAM_DATA, InvertRXD) == 90);
static_assert(offsetof(FT_PROGRAM_DATA, Cbus0) == 97);
static_assert(offsetof(FT_PROGRAM_DATA, Cbus4) == 101);
static_assert(offsetof(FT_PROGRAM_DATA, RIsD2XX) == 102);

}  // namespace d2xxsim::ft

// C linkage keeps the names unmangled so dlsym finds them by their published names. Default
// visibility exports them even when the library hides symbols by default.
#define D2XXSIM_DRIVER extern "C" __attribute__((visibility("default")))

// The driver functions; each answers for the simulated chips (d2xx_functions.cpp).
D2XXSIM_DRIVER d2xxsim::ft::FT_STATUS FT_CreateDeviceInfoList(uint32_t* count);
D2XXSIM_DRIVER d2xxsim::ft::FT_STATUS FT_GetDeviceInfoList(d2xxsim::ft::FT_DEVICE_LIST_INFO_NODE* nodes,
                                                           uint32_t* count);
// The location id travels as the pointer's own value, not through what it points to.
D2XXSIM_DRIVER d2xxsim::ft::FT_STATUS FT_OpenEx(void* argument, uint32_t flags,
                                                d2xxsim::ft::FT_HANDLE* handle);
D2XXSIM_DRIVER d2xxsim::ft::FT_STATUS FT_Close(d2xxsim::ft::FT_HANDLE handle);
D2XXSIM_DRIVER d2xxsim::ft::FT_STATUS FT_Read(d2xxsim::ft::FT_HANDLE handle, void* buffer,
                                              uint32_t bytesWanted, uint32_t* bytesRead);
D2XXSIM_DRIVER d2xxsim::ft::FT_STATUS FT_Write(d2xxsim::ft::FT_HANDLE handle, void* buffer, uint32_t count,
                                               uint32_t* bytesWritten);
D2XXSIM_DRIVER d2xxsim::ft::FT_STATUS FT_SetBaudRate(d2xxsim::ft::FT_HANDLE handle, uint32_t baudRate);
D2XXSIM_DRIVER d2xxsim::ft::FT_STATUS FT_SetDataCharacteristics(d2xxsim::ft::FT_HANDLE handle,
                                                                uint8_t wordLength, uint8_t stopBits,
                                                                uint8_t parity);
D2XXSIM_DRIVER d2xxsim::ft::FT_STATUS FT_SetFlowControl(d2xxsim::ft::FT_HANDLE handle, uint16_t flowControl,
                                                        uint8_t xon, uint8_t xoff);
D2XXSIM_DRIVER d2xxsim::ft::FT_STATUS FT_SetTimeouts(d2xxsim::ft::FT_HANDLE handle, uint32_t readTimeoutMs,
                                                     uint32_t writeTimeoutMs);
D2XXSIM_DRIVER d2xxsim::ft::FT_STATUS FT_GetStatus(d2xxsim::ft::FT_HANDLE handle, uint32_t* receiveQueueBytes,
                                                   uint32_t* transmitQueueBytes, uint32_t* eventStatus);
D2XXSIM_DRIVER d2xxsim::ft::FT_STATUS FT_SetBitMode(d2xxsim::ft::FT_HANDLE handle, uint8_t mask,
                                                    uint8_t mode);
D2XXSIM_DRIVER d2xxsim::ft::FT_STATUS FT_EE_Read(d2xxsim::ft::FT_HANDLE handle,
                                                 d2xxsim::ft::FT_PROGRAM_DATA* data);
D2XXSIM_DRIVER d2xxsim::ft::FT_STATUS FT_EE_Program(d2xxsim::ft::FT_HANDLE handle,
                                                    d2xxsim::ft::FT_PROGRAM_DATA* data);
