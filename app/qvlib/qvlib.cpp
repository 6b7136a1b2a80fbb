#include "app/qvlib/qvlib.h"

#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>

namespace QVLib {
namespace {

void* LibraryHandle() {
    // Loaded once; a failed load is tried again at the next call.
    static void* handle = nullptr;
    if (!handle) {
        const std::string path = LibraryPath();
        handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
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
    const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    const auto folder = error ? std::filesystem::current_path() : program.parent_path();
    return (folder / "libQVLib.so").string();
}

void* ResolveExport(const char* name) {
    void* handle = LibraryHandle();
    dlerror();
    void* address = dlsym(handle, name);
    if (!address) {
        throw BindingError(std::string("The shared library has no function ") + name + ".");
    }
    return address;
}

#define QVLIB_CALL(Name, Signature, ...)                  \
    static auto* const fn = Bind<Signature>(#Name);       \
    return fn(__VA_ARGS__)

int32_t CheckForDriver() { QVLIB_CALL(CheckForDriver, int32_t()); }
int32_t CheckDevice() { QVLIB_CALL(CheckDevice, int32_t()); }
intptr_t GetDevice() { QVLIB_CALL(GetDevice, intptr_t()); }
int32_t GetDeviceState(int32_t* receivePending, int32_t* transmitEmpty) {
    QVLIB_CALL(GetDeviceState, int32_t(int32_t*, int32_t*), receivePending, transmitEmpty);
}
int32_t IsDeviceOpen() { QVLIB_CALL(IsDeviceOpen, int32_t()); }
int32_t GetDeviceCount() { QVLIB_CALL(GetDeviceCount, int32_t()); }
void CloseDevice() { QVLIB_CALL(CloseDevice, void()); }
void GetDeviceInfo(int32_t index, BSTR* description, BSTR* manufacturer, BSTR* manufacturerId,
                   BSTR* serialNumber) {
    QVLIB_CALL(GetDeviceInfo, void(int32_t, BSTR*, BSTR*, BSTR*, BSTR*), index, description, manufacturer,
               manufacturerId, serialNumber);
}
int32_t OpenDevice(int32_t index) { QVLIB_CALL(OpenDevice, int32_t(int32_t), index); }
int32_t EnumerateDevices() { QVLIB_CALL(EnumerateDevices, int32_t()); }
int32_t ProgramDevice(const char* description, const char* manufacturer, const char* manufacturerId,
                      const char* serialNumber) {
    QVLIB_CALL(ProgramDevice, int32_t(const char*, const char*, const char*, const char*), description,
               manufacturer, manufacturerId, serialNumber);
}

int32_t SendPacket(int32_t channel, const uint8_t* payload, int32_t length) {
    QVLIB_CALL(SendPacket, int32_t(int32_t, const uint8_t*, int32_t), channel, payload, length);
}
int32_t SendQueue(int32_t* failed) { QVLIB_CALL(SendQueue, int32_t(int32_t*), failed); }
int32_t ReceivePacket(int32_t* channel, int32_t* length) {
    QVLIB_CALL(ReceivePacket, int32_t(int32_t*, int32_t*), channel, length);
}
int32_t ReceivePacketData(uint8_t* buffer) { QVLIB_CALL(ReceivePacketData, int32_t(uint8_t*), buffer); }
int32_t SendHello(int32_t writeTimeoutMs) { QVLIB_CALL(SendHello, int32_t(int32_t), writeTimeoutMs); }
int32_t ReceivedHello() { QVLIB_CALL(ReceivedHello, int32_t()); }
void ResetDevice() { QVLIB_CALL(ResetDevice, void()); }

int32_t SerReadLoad(const char* path) { QVLIB_CALL(SerReadLoad, int32_t(const char*), path); }
int32_t SerReadLineCount() { QVLIB_CALL(SerReadLineCount, int32_t()); }
void SerReadLineGet(int32_t index) { QVLIB_CALL(SerReadLineGet, void(int32_t), index); }
void SerReadClear() { QVLIB_CALL(SerReadClear, void()); }
void SerLineClear() { QVLIB_CALL(SerLineClear, void()); }
int32_t SerLineArgCount() { QVLIB_CALL(SerLineArgCount, int32_t()); }
void SerLineArgGet(int32_t index, BSTR* argument) {
    QVLIB_CALL(SerLineArgGet, void(int32_t, BSTR*), index, argument);
}
void SerLineArgSet(int32_t index, BSTR* argument) {
    QVLIB_CALL(SerLineArgSet, void(int32_t, BSTR*), index, argument);
}
void SerWriteAddLine() { QVLIB_CALL(SerWriteAddLine, void()); }
int32_t SerWriteSave(const char* path) { QVLIB_CALL(SerWriteSave, int32_t(const char*), path); }
void SerWriteClear() { QVLIB_CALL(SerWriteClear, void()); }

void LoadImage(BSTR* text) { QVLIB_CALL(LoadImage, void(BSTR*), text); }
void SaveImage(BSTR* text) { QVLIB_CALL(SaveImage, void(BSTR*), text); }
void GetImage(BitmapHandle bitmap) { QVLIB_CALL(GetImage, void(BitmapHandle), bitmap); }
void SetImage(BitmapHandle bitmap) { QVLIB_CALL(SetImage, void(BitmapHandle), bitmap); }
void ResetImage() { QVLIB_CALL(ResetImage, void()); }
void GetImageSizes(int32_t* width, int32_t* height) {
    QVLIB_CALL(GetImageSizes, void(int32_t*, int32_t*), width, height);
}
void CacheImage(BSTR* name) { QVLIB_CALL(CacheImage, void(BSTR*), name); }
void UncacheImage(BSTR* name) { QVLIB_CALL(UncacheImage, void(BSTR*), name); }
void ColorizeImage(int32_t red, int32_t green, int32_t blue) {
    QVLIB_CALL(ColorizeImage, void(int32_t, int32_t, int32_t), red, green, blue);
}
void MakeTransparentImage(BSTR* maskName, BSTR* sourceName, int32_t x, int32_t y, int32_t keyRed,
                          int32_t keyGreen, int32_t keyBlue, int32_t fillRed, int32_t fillGreen,
                          int32_t fillBlue) {
    QVLIB_CALL(MakeTransparentImage,
               void(BSTR*, BSTR*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t),
               maskName, sourceName, x, y, keyRed, keyGreen, keyBlue, fillRed, fillGreen, fillBlue);
}

void OS_GetSystemDirectory(BSTR* path) { QVLIB_CALL(OS_GetSystemDirectory, void(BSTR*), path); }
void OS_GetWindowsDirectory(BSTR* path) { QVLIB_CALL(OS_GetWindowsDirectory, void(BSTR*), path); }
int32_t OS_IsWinNT() { QVLIB_CALL(OS_IsWinNT, int32_t()); }
int32_t OS_IsWin64() { QVLIB_CALL(OS_IsWin64, int32_t()); }

void UC_Begin() { QVLIB_CALL(UC_Begin, void()); }
int32_t UC_GetState() { QVLIB_CALL(UC_GetState, int32_t()); }
void UC_GetChangeLog(BSTR* changeLog) { QVLIB_CALL(UC_GetChangeLog, void(BSTR*), changeLog); }
void UC_DownloadUpdate() { QVLIB_CALL(UC_DownloadUpdate, void()); }
void UC_Reset() { QVLIB_CALL(UC_Reset, void()); }

#undef QVLIB_CALL

}  // namespace QVLib
