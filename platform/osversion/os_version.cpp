/*
 * Answers the version query and the two folder queries from environment settings, each with a
 * built-in fallback. GetVersionExA fills the caller's record only after the whole setting has
 * parsed. Both folder queries share CopyFolder's length and buffer rules.
 */
#include "platform/osversion/os_version.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qvos {
namespace {

// A variable that is set but empty gives the empty string, not the fallback.
std::string Setting(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string(fallback);
}

uint32_t CopyFolder(const std::string& folder, char* buffer, uint32_t capacity) {
    if (folder.empty()) {
        return 0;
    }
    const auto length = static_cast<uint32_t>(folder.size());
    // An empty folder returns 0. For "/opt/sys" a 4-byte buffer is left untouched and 9 comes
    // back.
    if (!buffer || length + 1 > capacity) {
        return length + 1;
    }
    std::memcpy(buffer, folder.data(), length);
    buffer[length] = '\0';
    return length;
}

}  // namespace

bool GetVersionExA(OsVersionInfoA* info) {
    if (!info || info->size != sizeof(OsVersionInfoA)) {
        return false;
    }
    const std::string setting = Setting("QV_OS_VERSION", "nt-6.0");
    char family[8] = {};
    unsigned major = 0;
    unsigned minor = 0;
    // The family takes at most 7 bytes up to the dash, so "9x-4.10" gives minor 10. A setting with
    // no dash, such as "fail", converts one field and fails.
    if (std::sscanf(setting.c_str(), "%7[^-]-%u.%u", family, &major, &minor) != 3) {
        return false;
    }
    uint32_t platform = kPlatformUnknown;
    if (std::strcmp(family, "nt") == 0) {
        platform = kPlatformWinNT;
    } else if (std::strcmp(family, "9x") == 0) {
        platform = kPlatformWin9x;
    } else {
        return false;
    }
    info->majorVersion = major;
    info->minorVersion = minor;
    info->buildNumber = 0;
    info->platformId = platform;
    std::memset(info->servicePack, 0, sizeof(info->servicePack));
    return true;
}

uint32_t GetSystemDirectoryA(char* buffer, uint32_t capacity) {
    return CopyFolder(Setting("QV_OS_SYSTEM_DIR", "/usr/lib"), buffer, capacity);
}

uint32_t GetWindowsDirectoryA(char* buffer, uint32_t capacity) {
    return CopyFolder(Setting("QV_OS_WINDOWS_DIR", "/usr"), buffer, capacity);
}

}  // namespace qvos
