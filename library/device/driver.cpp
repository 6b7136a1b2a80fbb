/*
 * Loads the D2XX driver library at run time and binds its functions into one table shared by the
 * whole process. ProbeDriver resolves the file through DriverLibraryName, opens it and binds every
 * function with BindAll. It stores the table and marks the driver present only when all of them
 * bind, so Driver() holds null pointers until a probe succeeds. After a success, later probes
 * return at once without loading again.
 */
#include "library/device/driver.h"

#include <dlfcn.h>

#include <cstdlib>

namespace qvlib {
namespace {

struct DriverState {
    bool present = false;
    D2xxFunctions functions;
};

// A function-local static, built on the first call, so every caller shares one state.
DriverState& State() {
    static DriverState state;
    return state;
}

template <typename Fn>
bool Bind(void* library, const char* name, Fn& fn) {
    // A name the library lacks makes dlsym return null, which counts as a failed bind.
    fn = reinterpret_cast<Fn>(dlsym(library, name));
    return fn != nullptr;
}

bool BindAll(void* library, D2xxFunctions& f) {
    // The && chain stops at the first missing name and leaves the later fields null, which is why
    // the caller discards the whole table on false.
    return Bind(library, "FT_Close", f.Close) && Bind(library, "FT_Read", f.Read) &&
           Bind(library, "FT_Write", f.Write) && Bind(library, "FT_SetBaudRate", f.SetBaudRate) &&
           Bind(library, "FT_SetDataCharacteristics", f.SetDataCharacteristics) &&
           Bind(library, "FT_SetFlowControl", f.SetFlowControl) &&
           Bind(library, "FT_SetTimeouts", f.SetTimeouts) && Bind(library, "FT_GetStatus", f.GetStatus) &&
           Bind(library, "FT_OpenEx", f.OpenEx) && Bind(library, "FT_SetBitMode", f.SetBitMode) &&
           Bind(library, "FT_EE_Program", f.EE_Program) && Bind(library, "FT_EE_Read", f.EE_Read) &&
           Bind(library, "FT_CreateDeviceInfoList", f.CreateDeviceInfoList) &&
           Bind(library, "FT_GetDeviceInfoList", f.GetDeviceInfoList);
}

}  // namespace

const char* DriverLibraryName() {
    const char* configured = std::getenv("QVLIB_D2XX");
    // An unset or empty variable falls back to the default name.
    return configured && *configured ? configured : "libftd2xx.so";
}

bool ProbeDriver() {
    DriverState& state = State();
    if (state.present) {
        return true;
    }
    void* library = dlopen(DriverLibraryName(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        return false;
    }
    // A library that lacks one of the functions is not a usable driver: nothing stays bound.
    D2xxFunctions functions;
    if (!BindAll(library, functions)) {
        dlclose(library);
        return false;
    }
    // The library stays loaded for the life of the process, so the bound functions stay valid.
    state.functions = functions;
    state.present = true;
    return true;
}

const D2xxFunctions& Driver() {
    return State().functions;
}

}  // namespace qvlib
