// The OS family of exports.

#include "library/exports/export.h"
#include "library/exports/qvlib_api.h"
#include "library/os/os_queries.h"
#include "platform/strings/bstr.h"

QV_EXPORT void OS_GetSystemDirectory(BSTR* path) {
    qvstr::AssignBstr(path, qvlib::SystemDirectory());
}

QV_EXPORT void OS_GetWindowsDirectory(BSTR* path) {
    qvstr::AssignBstr(path, qvlib::WindowsDirectory());
}

QV_EXPORT int32_t OS_IsWinNT() {
    return qvlib::BoundaryBool(qvlib::IsWinNT());
}

namespace {

// No 64-bit system and no device check: both always answer 0.
int32_t AlwaysZero() {
    return 0;
}

}  // namespace

QV_EXPORT int32_t OS_IsWin64() {
    return AlwaysZero();
}

QV_EXPORT int32_t CheckDevice() {
    return AlwaysZero();
}
