#pragma once

// The D2XX driver library, loaded by file name on first use.

#include "library/device/d2xx.h"

namespace qvlib {

// The driver's functions, bound by name once the library has loaded.
struct D2xxFunctions {
    decltype(&FT_Close) Close = nullptr;
    decltype(&FT_Read) Read = nullptr;
    decltype(&FT_Write) Write = nullptr;
    decltype(&FT_SetBaudRate) SetBaudRate = nullptr;
    decltype(&FT_SetDataCharacteristics) SetDataCharacteristics = nullptr;
    decltype(&FT_SetFlowControl) SetFlowControl = nullptr;
    decltype(&FT_SetTimeouts) SetTimeouts = nullptr;
    decltype(&FT_GetStatus) GetStatus = nullptr;
    decltype(&FT_OpenEx) OpenEx = nullptr;
    decltype(&FT_SetBitMode) SetBitMode = nullptr;
    decltype(&FT_EE_Program) EE_Program = nullptr;
    decltype(&FT_EE_Read) EE_Read = nullptr;
    decltype(&FT_CreateDeviceInfoList) CreateDeviceInfoList = nullptr;
    decltype(&FT_GetDeviceInfoList) GetDeviceInfoList = nullptr;
};

// The file loaded: the one QVLIB_D2XX names, else libftd2xx.so from the library search path.
const char* DriverLibraryName();

// True once the driver library has loaded and every function bound. A failed probe leaves nothing
// loaded, and the next call tries again; a successful one stays for the life of the process.
bool ProbeDriver();

// The bound functions. Only meaningful after ProbeDriver succeeded.
const D2xxFunctions& Driver();

}  // namespace qvlib
