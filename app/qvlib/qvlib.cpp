/*
 * Loads libQVLib.so lazily from the program's folder and forwards each QVLib function to the
 * library export of the same name. LibraryHandle loads the library once, ResolveExport looks up a
 * name in it, and QVLIB_CALL gives each wrapper a function-local static pointer bound by its first
 * call. QVLIB_CALL also checks at compile time that each wrapper's type matches the global
 * declaration in qvlib_api.h. A failed load or lookup throws BindingError, and because the static
 * stays unset the next call tries again.
 */
#include "app/qvlib/qvlib.h"

#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>
#include <type_traits>

#include "library/exports/qvlib_api.h"

namespace QVLib {
namespace {

void* LibraryHandle() {
    // Loaded once; a failed load is tried again at the next call.
    static void* handle = nullptr;
    if (!handle) {
        const std::string path = LibraryPath();
        // RTLD_NOW resolves all of the library's symbols at load time, so a missing dependency
        // fails here rather than at a later call; RTLD_LOCAL keeps its symbols out of the global
        // namespace.
        handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            // dlerror can return null, in which case the message ends in a plain full stop.
            const char* reason = dlerror();
            throw BindingError("The shared library " + path + " could not be loaded" +
                               (reason ? std::string(": ") + reason : std::string(".")));
        }
    }
    return handle;
}

// Binds the export at the first call; a failed bind throws and is tried again next time.
template <typename Signature>
Signature* Bind(const char* name) {
    return reinterpret_cast<Signature*>(ResolveExport(name));
}

}  // namespace

std::string LibraryPath() {
    std::error_code error;
    // /proc/self/exe names the running program on Linux; if it cannot be read, the current working
    // directory is used instead.
    const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    const auto folder = error ? std::filesystem::current_path() : program.parent_path();
    // For a program at /opt/app/bin/prog, the result is /opt/app/bin/libQVLib.so.
    return (folder / "libQVLib.so").string();
}

void* ResolveExport(const char* name) {
    void* handle = LibraryHandle();
    // Calling dlerror first clears any earlier error; the lookup result itself is judged by a null
    // address.
    dlerror();
    void* address = dlsym(handle, name);
    if (!address) {
        throw BindingError(std::string("The shared library has no function ") + name + ".");
    }
    return address;
}

// Each binding takes its function type from qvlib_api.h, and the caller's declaration must be the same.
#define QVLIB_CALL(Name, ...)                                                                      \
    static_assert(std::is_same_v<decltype(QVLib::Name), decltype(::Name)>,                         \
                  "QVLib::" #Name " differs from its declaration in library/exports/qvlib_api.h"); \
    static auto* const fn = Bind<decltype(::Name)>(#Name);                                         \
    return fn(__VA_ARGS__)

int32_t CheckForDriver() {
    // Each wrapper gets its own static fn: if Bind throws, the static's initialisation does not
    // complete, so the next call binds again.
    QVLIB_CALL(CheckForDriver);
}
int32_t CheckDevice() {
    QVLIB_CALL(CheckDevice);
}
intptr_t GetDevice() {
    QVLIB_CALL(GetDevice);
}
int32_t GetDeviceState(int32_t* receivePending, int32_t* transmitEmpty) {
    QVLIB_CALL(GetDeviceState, receivePending, transmitEmpty);
}
int32_t IsDeviceOpen() {
    QVLIB_CALL(IsDeviceOpen);
}
int32_t GetDeviceCount() {
    QVLIB_CALL(GetDeviceCount);
}
void CloseDevice() {
    // A void wrapper may return the void call, so one macro serves void exports as well.
    QVLIB_CALL(CloseDevice);
}
void GetDeviceInfo(int32_t index, BSTR* description, BSTR* manufacturer, BSTR* manufacturerId,
                   BSTR* serialNumber) {
    QVLIB_CALL(GetDeviceInfo, index, description, manufacturer, manufacturerId, serialNumber);
}
int32_t OpenDevice(int32_t index) {
    QVLIB_CALL(OpenDevice, index);
}
int32_t EnumerateDevices() {
    QVLIB_CALL(EnumerateDevices);
}
int32_t ProgramDevice(const char* description, const char* manufacturer, const char* manufacturerId,
                      const char* serialNumber) {
    QVLIB_CALL(ProgramDevice, description, manufacturer, manufacturerId, serialNumber);
}

int32_t SendPacket(int32_t channel, const uint8_t* payload, int32_t length) {
    // The pointer and length pass through unchanged; the wrapper adds no check of them.
    QVLIB_CALL(SendPacket, channel, payload, length);
}
int32_t SendQueue(int32_t* failed) {
    QVLIB_CALL(SendQueue, failed);
}
int32_t ReceivePacket(int32_t* channel, int32_t* length) {
    QVLIB_CALL(ReceivePacket, channel, length);
}
int32_t ReceivePacketData(uint8_t* buffer) {
    QVLIB_CALL(ReceivePacketData, buffer);
}
int32_t SendHello(int32_t writeTimeoutMs) {
    QVLIB_CALL(SendHello, writeTimeoutMs);
}
int32_t ReceivedHello() {
    QVLIB_CALL(ReceivedHello);
}
void ResetDevice() {
    QVLIB_CALL(ResetDevice);
}

int32_t SerReadLoad(const char* path) {
    QVLIB_CALL(SerReadLoad, path);
}
int32_t SerReadLineCount() {
    QVLIB_CALL(SerReadLineCount);
}
void SerReadLineGet(int32_t index) {
    QVLIB_CALL(SerReadLineGet, index);
}
void SerReadClear() {
    QVLIB_CALL(SerReadClear);
}
void SerLineClear() {
    QVLIB_CALL(SerLineClear);
}
int32_t SerLineArgCount() {
    QVLIB_CALL(SerLineArgCount);
}
void SerLineArgGet(int32_t index, BSTR* argument) {
    QVLIB_CALL(SerLineArgGet, index, argument);
}
void SerLineArgSet(int32_t index, BSTR* argument) {
    QVLIB_CALL(SerLineArgSet, index, argument);
}
void SerWriteAddLine() {
    QVLIB_CALL(SerWriteAddLine);
}
int32_t SerWriteSave(const char* path) {
    QVLIB_CALL(SerWriteSave, path);
}
void SerWriteClear() {
    QVLIB_CALL(SerWriteClear);
}

void LoadImage(BSTR* text) {
    QVLIB_CALL(LoadImage, text);
}
void SaveImage(BSTR* text) {
    QVLIB_CALL(SaveImage, text);
}
void GetImage(BitmapHandle bitmap) {
    // The bitmap descriptor passes through as a plain pointer and stays owned by the caller.
    QVLIB_CALL(GetImage, bitmap);
}
void SetImage(BitmapHandle bitmap) {
    QVLIB_CALL(SetImage, bitmap);
}
void ResetImage() {
    QVLIB_CALL(ResetImage);
}
void GetImageSizes(int32_t* width, int32_t* height) {
    QVLIB_CALL(GetImageSizes, width, height);
}
void CacheImage(BSTR* name) {
    QVLIB_CALL(CacheImage, name);
}
void UncacheImage(BSTR* name) {
    QVLIB_CALL(UncacheImage, name);
}
void ColorizeImage(int32_t red, int32_t green, int32_t blue) {
    QVLIB_CALL(ColorizeImage, red, green, blue);
}
void MakeTransparentImage(BSTR* maskName, BSTR* sourceName, int32_t x, int32_t y, int32_t keyRed,
                          int32_t keyGreen, int32_t keyBlue, int32_t fillRed, int32_t fillGreen,
                          int32_t fillBlue) {
    QVLIB_CALL(MakeTransparentImage, maskName, sourceName, x, y, keyRed, keyGreen, keyBlue, fillRed,
               fillGreen, fillBlue);
}

void OS_GetSystemDirectory(BSTR* path) {
    QVLIB_CALL(OS_GetSystemDirectory, path);
}
void OS_GetWindowsDirectory(BSTR* path) {
    QVLIB_CALL(OS_GetWindowsDirectory, path);
}
int32_t OS_IsWinNT() {
    QVLIB_CALL(OS_IsWinNT);
}
int32_t OS_IsWin64() {
    QVLIB_CALL(OS_IsWin64);
}

void UC_Begin() {
    // The first call to any wrapper, in this family or another, loads the library when it is not
    // yet loaded.
    QVLIB_CALL(UC_Begin);
}
int32_t UC_GetState() {
    QVLIB_CALL(UC_GetState);
}
void UC_GetChangeLog(BSTR* changeLog) {
    QVLIB_CALL(UC_GetChangeLog, changeLog);
}
void UC_DownloadUpdate() {
    QVLIB_CALL(UC_DownloadUpdate);
}
void UC_Reset() {
    QVLIB_CALL(UC_Reset);
}

#undef QVLIB_CALL

}  // namespace QVLib
