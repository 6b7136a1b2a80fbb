// The installation classes every Patcher carries: named values describing the running system, which
// manifest restrictions select files by.

#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "library/updater/patcher.h"
#include "platform/osversion/os_version.h"

namespace Orrelan::Patcher {
namespace {

// Formats unsigned numbers into a 64-byte buffer; the patterns used here stay far below that size.
std::string Format(const char* format, unsigned a, unsigned b) {
    char text[64];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

std::string Format(const char* format, unsigned a, unsigned b, unsigned c) {
    char text[64];
    std::snprintf(text, sizeof text, format, a, b, c);
    return text;
}

}  // namespace

// A value holding ';' or ',' throws std::invalid_argument and stores nothing. Otherwise one more
// name/value pair is emplaced.
void Patcher::AddClass(const std::string& name, const std::string& value) {
    if (value.find_first_of(";,") != std::string::npos) {
        throw std::invalid_argument("value: Invalid (may have used , or ;).");
    }
    classes.emplace(name, value);
}

// Fixed classes come first and the queried Windows classes last. Some names, such as Platform, get
// one call per value.
void Patcher::RegisterClasses() {
    AddClass("Version", "1.0");
    AddClass("Compatible Version", "1.0");
    AddClass("Debugging", "Disabled");
    AddClass("CPU", "i386");
    AddClass("CPU Bits", "32");
    AddClass("Endianness", "Little");
    AddClass("Platform", "Windows");
    AddClass("Platform", "Win32");
    AddWindowsClasses();
}

// Derives three kinds of class from the reported platform and version: a kernel name, each older
// release the system counts as compatible with, and one exact version name.
void Patcher::AddWindowsClasses() {
    qvos::OsVersionInfoA info;
    std::memset(&info, 0, sizeof info);
    info.size = sizeof info;
    // A failed query leaves platform 0 and version 0.0, which name no Windows version.
    qvos::GetVersionExA(&info);
    const unsigned p = info.platformId;
    const unsigned major = info.majorVersion;
    const unsigned minor = info.minorVersion;

    if (p == qvos::kPlatformWin9x) {
        AddClass("Windows Kernel", "9x");
        if (major >= 4) {
            AddClass("Compatible Windows Version", "Windows 95");
            // For 9x 4.10 this adds Windows 95 and Windows 98 but not Windows ME, which needs
            // minor 90 or major 5.
            if (major >= 5 || minor >= 10) {
                AddClass("Compatible Windows Version", "Windows 98");
                if (major >= 5 || minor >= 90) {
                    AddClass("Compatible Windows Version", "Windows ME");
                }
            }
        }
        // Versions not listed below keep this numeric name, so 4.3 gives 9x-4.3.
        std::string version = Format("9x-%u.%u", major, minor);
        if (major == 4 && minor == 0) {
            version = "Windows 95";
        } else if (major == 4 && minor == 10) {
            version = "Windows 98";
        } else if (major == 4 && minor == 90) {
            version = "Windows ME";
        }
        AddClass("Windows Version", version);
    } else if (p == qvos::kPlatformWinNT) {
        AddClass("Windows Kernel", "NT");
        if (major >= 4) {
            AddClass("Compatible Windows Version", "Windows NT 4");
        }
        if (major >= 5) {
            AddClass("Compatible Windows Version", "Windows 2000");
            // For NT 5.1 the compatible list is NT 4, 2000 and XP. XP64 needs minor 2, and Vista
            // needs major 6.
            if (major >= 6 || minor >= 1) {
                AddClass("Compatible Windows Version", "Windows XP");
            }
            if (major >= 6 || minor >= 2) {
                AddClass("Compatible Windows Version", "Windows XP64");
            }
            if (major >= 6) {
                AddClass("Compatible Windows Version", "Windows Vista");
            }
        }
        // Known pairs get a release name; others keep the numeric form. So NT 6.1 is named NT-6.1
        // while still compatible with Vista.
        std::string version = Format("NT-%u.%u", major, minor);
        if (major == 4 && minor == 0) {
            version = "Windows NT 4";
        } else if (major == 5 && minor == 0) {
            version = "Windows 2000";
        } else if (major == 5 && minor == 1) {
            version = "Windows XP";
        } else if (major == 5 && minor == 2) {
            version = "Windows XP64";
        } else if (major == 6 && minor == 0) {
            version = "Windows Vista";
        }
        AddClass("Windows Version", version);
    } else {
        // Any other platform gets numeric names, so a failed query gives kernel 0 and version
        // 0-0.0.
        AddClass("Windows Kernel", std::to_string(p));
        AddClass("Windows Version", Format("%u-%u.%u", p, major, minor));
    }
}

}  // namespace Orrelan::Patcher
