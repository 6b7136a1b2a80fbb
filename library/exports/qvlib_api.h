#pragma once

/* The C interface of libQVLib.so: the functions it exports, and nothing else.
 *
 * The export sources include this header, so the compiler holds every definition to its declaration;
 * the callers' binding (app/qvlib) takes its function types from here; and the link's version script
 * is made from the QVLIB_API lines below, so the library exports exactly what is declared. Keep one
 * declaration a function, each starting with QVLIB_API and naming the function on its first line.
 *
 * Booleans are -1 for true and 0 for false. Strings are BSTRs (platform/strings/bstr.h) that the
 * library replaces in the caller's variable. */

#include <stdint.h>

#ifdef __cplusplus
#include "platform/strings/bstr.h"
#define QVLIB_API extern "C"
#else
#include <uchar.h>
typedef char16_t* BSTR;
#define QVLIB_API extern
#endif

/* Device family: the driver probe, the device list and the one open device. */
QVLIB_API int32_t CheckForDriver(void);
QVLIB_API int32_t CheckDevice(void);
QVLIB_API intptr_t GetDevice(void);
QVLIB_API int32_t GetDeviceState(int32_t* receivePending, int32_t* transmitEmpty);
QVLIB_API int32_t IsDeviceOpen(void);
QVLIB_API int32_t GetDeviceCount(void);
QVLIB_API void CloseDevice(void);
QVLIB_API void GetDeviceInfo(int32_t index, BSTR* description, BSTR* manufacturer, BSTR* manufacturerId,
                             BSTR* serialNumber);
QVLIB_API int32_t OpenDevice(int32_t index);
QVLIB_API int32_t EnumerateDevices(void);
QVLIB_API int32_t ProgramDevice(const char* description, const char* manufacturer, const char* manufacturerId,
                                const char* serialNumber);

/* Packet family: packets over the open device. */
QVLIB_API int32_t SendPacket(int32_t channel, const uint8_t* payload, int32_t length);
QVLIB_API int32_t SendQueue(int32_t* failed);
QVLIB_API int32_t ReceivePacket(int32_t* channel, int32_t* length);
QVLIB_API int32_t ReceivePacketData(uint8_t* buffer);
QVLIB_API int32_t SendHello(int32_t writeTimeoutMs);
QVLIB_API int32_t ReceivedHello(void);
QVLIB_API void ResetDevice(void);

/* Line-file family: one file read, one line edited, one file written. */
QVLIB_API int32_t SerReadLoad(const char* path);
QVLIB_API int32_t SerReadLineCount(void);
QVLIB_API void SerReadLineGet(int32_t index);
QVLIB_API void SerReadClear(void);
QVLIB_API void SerLineClear(void);
QVLIB_API int32_t SerLineArgCount(void);
QVLIB_API void SerLineArgGet(int32_t index, BSTR* argument);
QVLIB_API void SerLineArgSet(int32_t index, BSTR* argument);
QVLIB_API void SerWriteAddLine(void);
QVLIB_API int32_t SerWriteSave(const char* path);
QVLIB_API void SerWriteClear(void);

/* Image family: the current image, its text form and the named cache. A bitmap is the caller's
 * descriptor (platform/bitmap). */
QVLIB_API void LoadImage(BSTR* text);
QVLIB_API void SaveImage(BSTR* text);
QVLIB_API void GetImage(void* bitmap);
QVLIB_API void SetImage(void* bitmap);
QVLIB_API void ResetImage(void);
QVLIB_API void GetImageSizes(int32_t* width, int32_t* height);
QVLIB_API void CacheImage(BSTR* name);
QVLIB_API void UncacheImage(BSTR* name);
QVLIB_API void ColorizeImage(int32_t red, int32_t green, int32_t blue);
QVLIB_API void MakeTransparentImage(BSTR* maskName, BSTR* sourceName, int32_t x, int32_t y, int32_t keyRed,
                                    int32_t keyGreen, int32_t keyBlue, int32_t fillRed, int32_t fillGreen,
                                    int32_t fillBlue);

/* OS family. */
QVLIB_API void OS_GetSystemDirectory(BSTR* path);
QVLIB_API void OS_GetWindowsDirectory(BSTR* path);
QVLIB_API int32_t OS_IsWinNT(void);
QVLIB_API int32_t OS_IsWin64(void);

/* Update-check family. */
QVLIB_API void UC_Begin(void);
QVLIB_API int32_t UC_GetState(void);
QVLIB_API void UC_GetChangeLog(BSTR* changeLog);
QVLIB_API void UC_DownloadUpdate(void);
QVLIB_API void UC_Reset(void);
