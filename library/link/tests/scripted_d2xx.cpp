// libscripted_d2xx.so: a stand-in D2XX driver library with one link chip (location 0x2001) whose
// device sends exactly the bytes a test scripts, however many: runs of bytes repeated any number of
// times, which the host reads in the order given. Everything the host sends is accepted and
// ignored. It stands for the device side of the line only as far as the packet link needs it:
// listing, opening and closing the chip, setting up the line, reading and writing.
//
// Control functions for the test, which loads this same file:
//   scripted_d2xx_send(bytes, count, repeats): appends the run bytes[0..count) repeated `repeats`
//       times to what the device sends;
//   scripted_d2xx_clear(): the device has nothing more to send;
//   scripted_d2xx_bytes_read(): how many bytes the host has read so far.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <vector>

#define SCRIPTED_API extern "C" __attribute__((visibility("default")))

namespace {

using Status = uint32_t;
constexpr Status kOk = 0;
constexpr Status kInvalidHandle = 1;
constexpr Status kDeviceNotFound = 2;
constexpr uint32_t kLocation = 0x2001;
constexpr uint32_t kOpenByLocation = 4;

struct Run {
    std::vector<uint8_t> bytes;
    uint64_t repeats;
    size_t position = 0;  // within bytes, in the current repeat
};

struct Chip {
    std::deque<Run> toHost;
    uint64_t bytesRead = 0;
    bool open = false;
} chip;

// The handle the chip is known by while open.
void* const kHandle = &chip;

bool IsOurs(void* handle) {
    return handle == kHandle && chip.open;
}

}  // namespace

SCRIPTED_API void scripted_d2xx_send(const uint8_t* bytes, uint32_t count, uint64_t repeats) {
    if (count > 0 && repeats > 0) {
        chip.toHost.push_back({std::vector<uint8_t>(bytes, bytes + count), repeats});
    }
}

SCRIPTED_API void scripted_d2xx_clear() {
    chip.toHost.clear();
}

SCRIPTED_API uint64_t scripted_d2xx_bytes_read() {
    return chip.bytesRead;
}

SCRIPTED_API Status FT_CreateDeviceInfoList(uint32_t* count) {
    *count = 1;
    return kOk;
}

// Nodes of 100 bytes; the location id is the 32-bit value at byte 12.
SCRIPTED_API Status FT_GetDeviceInfoList(void* nodes, uint32_t* count) {
    if (*count < 1) {
        return kOk;
    }
    std::memset(nodes, 0, 100);
    std::memcpy(static_cast<uint8_t*>(nodes) + 12, &kLocation, sizeof kLocation);
    *count = 1;
    return kOk;
}

SCRIPTED_API Status FT_OpenEx(void* argument, uint32_t flags, void** handle) {
    if (flags != kOpenByLocation || reinterpret_cast<uintptr_t>(argument) != kLocation || chip.open) {
        return kDeviceNotFound;
    }
    chip.open = true;
    *handle = kHandle;
    return kOk;
}

SCRIPTED_API Status FT_Close(void* handle) {
    if (!IsOurs(handle)) {
        return kInvalidHandle;
    }
    chip.open = false;
    return kOk;
}

SCRIPTED_API Status FT_Read(void* handle, void* buffer, uint32_t wanted, uint32_t* read) {
    *read = 0;
    if (!IsOurs(handle)) {
        return kInvalidHandle;
    }
    auto* out = static_cast<uint8_t*>(buffer);
    while (*read < wanted && !chip.toHost.empty()) {
        Run& run = chip.toHost.front();
        const size_t n = std::min<size_t>(wanted - *read, run.bytes.size() - run.position);
        std::memcpy(out + *read, run.bytes.data() + run.position, n);
        *read += static_cast<uint32_t>(n);
        run.position += n;
        if (run.position == run.bytes.size()) {
            run.position = 0;
            if (--run.repeats == 0) {
                chip.toHost.pop_front();
            }
        }
    }
    chip.bytesRead += *read;
    return kOk;
}

SCRIPTED_API Status FT_Write(void* handle, void*, uint32_t count, uint32_t* written) {
    *written = IsOurs(handle) ? count : 0;
    return IsOurs(handle) ? kOk : kInvalidHandle;
}

SCRIPTED_API Status FT_GetStatus(void* handle, uint32_t* receiveBytes, uint32_t* transmitBytes,
                                 uint32_t* events) {
    if (!IsOurs(handle)) {
        return kInvalidHandle;
    }
    *receiveBytes = chip.toHost.empty() ? 0 : 1;
    *transmitBytes = 0;
    *events = 0;
    return kOk;
}

// The line's settings, the EEPROM and the CBUS pins play no part here: accepted as they come.
SCRIPTED_API Status FT_SetBaudRate(void* handle, uint32_t) {
    return IsOurs(handle) ? kOk : kInvalidHandle;
}
SCRIPTED_API Status FT_SetDataCharacteristics(void* handle, uint8_t, uint8_t, uint8_t) {
    return IsOurs(handle) ? kOk : kInvalidHandle;
}
SCRIPTED_API Status FT_SetFlowControl(void* handle, uint16_t, uint8_t, uint8_t) {
    return IsOurs(handle) ? kOk : kInvalidHandle;
}
SCRIPTED_API Status FT_SetTimeouts(void* handle, uint32_t, uint32_t) {
    return IsOurs(handle) ? kOk : kInvalidHandle;
}
SCRIPTED_API Status FT_SetBitMode(void* handle, uint8_t, uint8_t) {
    return IsOurs(handle) ? kOk : kInvalidHandle;
}
SCRIPTED_API Status FT_EE_Read(void* handle, void*) {
    return IsOurs(handle) ? kOk : kInvalidHandle;
}
SCRIPTED_API Status FT_EE_Program(void* handle, void*) {
    return IsOurs(handle) ? kOk : kInvalidHandle;
}
