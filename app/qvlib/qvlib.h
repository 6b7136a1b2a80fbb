#pragma once

// The shared library's exports as the programs call them.
//
// libQVLib.so is loaded from the program's own folder, by absolute path, at the first call of any
// export; each export is bound by name at its first call. A library or export that cannot be found
// raises BindingError with a message for the user; it never crashes the caller.

#include <cstdint>
#include <stdexcept>
#include <string>

#include "platform/strings/bstr.h"

namespace QVLib {

class BindingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The absolute path the library is loaded from: <program folder>/libQVLib.so.
std::string LibraryPath();

// The address of the named export; throws BindingError.
void* ResolveExport(const char* name);

// A bitmap descriptor owned by the caller (see platform/bitmap).
using BitmapHandle = void*;

// Device family.
int32_t CheckForDriver();
int32_t CheckDevice();
intptr_t GetDevice();
int32_t GetDeviceState(int32_t* receivePending, int32_t* transmitEmpty);
int32_t IsDeviceOpen();
int32_t GetDeviceCount();
void CloseDevice();
void GetDeviceInfo(int32_t index, BSTR* description, BSTR* manufacturer, BSTR* manufacturerId, BSTR* serialNumber);
int32_t OpenDevice(int32_t index);
int32_t EnumerateDevices();
int32_t ProgramDevice(const char* description, const char* manufacturer, const char* manufacturerId,
                      const char* serialNumber);

// Packet family.
int32_t SendPacket(int32_t channel, const uint8_t* payload, int32_t length);
int32_t SendQueue(int32_t* failed);
int32_t ReceivePacket(int32_t* channel, int32_t* length);
int32_t ReceivePacketData(uint8_t* buffer);
int32_t SendHello(int32_t writeTimeoutMs);
int32_t ReceivedHello();
void ResetDevice();

// Line-file family.
int32_t SerReadLoad(const char* path);
int32_t SerReadLineCount();
void SerReadLineGet(int32_t index);
void SerReadClear();
void SerLineClear();
int32_t SerLineArgCount();
void SerLineArgGet(int32_t index, BSTR* argument);
void SerLineArgSet(int32_t index, BSTR* argument);
void SerWriteAddLine();
int32_t SerWriteSave(const char* path);
void SerWriteClear();

// Image family.
void LoadImage(BSTR* text);
void SaveImage(BSTR* text);
void GetImage(BitmapHandle bitmap);
void SetImage(BitmapHandle bitmap);
void ResetImage();
void GetImageSizes(int32_t* width, int32_t* height);
void CacheImage(BSTR* name);
void UncacheImage(BSTR* name);
void ColorizeImage(int32_t red, int32_t green, int32_t blue);
void MakeTransparentImage(BSTR* maskName, BSTR* sourceName, int32_t x, int32_t y, int32_t keyRed,
                          int32_t keyGreen, int32_t keyBlue, int32_t fillRed, int32_t fillGreen,
                          int32_t fillBlue);

// OS family.
void OS_GetSystemDirectory(BSTR* path);
void OS_GetWindowsDirectory(BSTR* path);
int32_t OS_IsWinNT();
int32_t OS_IsWin64();

// Update-check family.
void UC_Begin();
int32_t UC_GetState();
void UC_GetChangeLog(BSTR* changeLog);
void UC_DownloadUpdate();
void UC_Reset();

}  // namespace QVLib
