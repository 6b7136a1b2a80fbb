#pragma once

// The version query and system folders that the library's OS family and the updater's system classes
// answer from.
//
// Linux has no Windows version, so the answer is a setting: the environment variable QV_OS_VERSION
// holds "<family>-<major>.<minor>" with family "nt" or "9x" (for example "nt-6.0", "9x-4.10"), or
// "fail" for a query that fails. Unset, the system reads as the NT family, version 6.0. The folders
// are /usr/lib (system) and /usr (Windows folder), or QV_OS_SYSTEM_DIR and QV_OS_WINDOWS_DIR.

#include <cstdint>
#include <string>

namespace qvos {

enum PlatformId : uint32_t {
    kPlatformUnknown = 0,
    kPlatformWin9x = 1,
    kPlatformWinNT = 2,
};

// The byte-string form of the version record: 148 bytes, with the size field set by the caller.
struct OsVersionInfoA {
    uint32_t size;
    uint32_t majorVersion;
    uint32_t minorVersion;
    uint32_t buildNumber;
    uint32_t platformId;
    char servicePack[128];
};
static_assert(sizeof(OsVersionInfoA) == 148);

// Fills the record; false (record untouched) when the query fails or the size field is wrong.
bool GetVersionExA(OsVersionInfoA* info);

// Copy the folder's bytes into buffer (at most capacity bytes, plus a terminating zero when it fits)
// and return how many bytes the folder has; 0 when the query fails. A folder longer than the buffer
// returns the size needed including the terminator, as the system query does.
uint32_t GetSystemDirectoryA(char* buffer, uint32_t capacity);
uint32_t GetWindowsDirectoryA(char* buffer, uint32_t capacity);

}  // namespace qvos
