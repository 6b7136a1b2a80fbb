#include "library/os/os_queries.h"

#include "platform/osversion/os_version.h"
#include "platform/strings/bstr.h"

namespace qvlib {
namespace {

constexpr uint32_t kFolderBuffer = 4096;

std::u16string Folder(uint32_t (*query)(char*, uint32_t)) {
    char buffer[kFolderBuffer];
    const uint32_t length = query(buffer, kFolderBuffer);
    // A length of the buffer or more is the size the query would need: treat it as a failure.
    if (length == 0 || length >= kFolderBuffer) {
        return {};
    }
    return qvstr::WidenString(std::string(buffer, length));
}

}  // namespace

std::u16string SystemDirectory() {
    return Folder(qvos::GetSystemDirectoryA);
}

std::u16string WindowsDirectory() {
    return Folder(qvos::GetWindowsDirectoryA);
}

bool IsWinNT() {
    qvos::OsVersionInfoA info{};
    info.size = sizeof(info);
    qvos::GetVersionExA(&info);  // a failed query leaves the identifier 0
    return info.platformId > qvos::kPlatformWin9x;
}

}  // namespace qvlib
