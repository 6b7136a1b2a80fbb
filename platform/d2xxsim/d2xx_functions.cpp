// The D2XX functions of the simulated driver library.

#include <mutex>

#include "library/device/d2xx.h"
#include "platform/d2xxsim/simulator.h"

#define D2XXSIM_DRIVER extern "C" __attribute__((visibility("default")))

namespace {

using d2xxsim::Simulator;

// Runs fn on the chip the handle is open on, under the simulator's lock.
template <typename Fn>
d2xx::Status OnChip(d2xx::Handle handle, Fn fn) {
    Simulator& sim = Simulator::Get();
    std::lock_guard<std::mutex> lock(sim.mutex());
    d2xx::Status status = d2xx::kOk;
    d2xxsim::SimChip* chip = sim.ChipFor(handle, status);
    if (!chip) {
        return status;
    }
    return fn(*chip);
}

}  // namespace

D2XXSIM_DRIVER d2xx::Status FT_CreateDeviceInfoList(uint32_t* count) {
    if (!count) {
        return d2xxsim::kInvalidParameter;
    }
    Simulator& sim = Simulator::Get();
    std::lock_guard<std::mutex> lock(sim.mutex());
    *count = sim.ChipCount();
    return d2xx::kOk;
}

D2XXSIM_DRIVER d2xx::Status FT_GetDeviceInfoList(d2xx::DeviceListNode* nodes, uint32_t* count) {
    Simulator& sim = Simulator::Get();
    std::lock_guard<std::mutex> lock(sim.mutex());
    return sim.ListNodes(nodes, count);
}

D2XXSIM_DRIVER d2xx::Status FT_OpenEx(void* argument, uint32_t flags, d2xx::Handle* handle) {
    if (flags != d2xx::kOpenByLocation) {
        return d2xxsim::kInvalidParameter;
    }
    Simulator& sim = Simulator::Get();
    std::lock_guard<std::mutex> lock(sim.mutex());
    return sim.OpenByLocation(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(argument)), handle);
}

D2XXSIM_DRIVER d2xx::Status FT_Close(d2xx::Handle handle) {
    Simulator& sim = Simulator::Get();
    std::lock_guard<std::mutex> lock(sim.mutex());
    return sim.Close(handle);
}

D2XXSIM_DRIVER d2xx::Status FT_Read(d2xx::Handle handle, void* buffer, uint32_t bytesWanted,
                                    uint32_t* bytesRead) {
    return OnChip(handle, [&](d2xxsim::SimChip& chip) {
        return chip.Read(static_cast<uint8_t*>(buffer), bytesWanted, bytesRead);
    });
}

D2XXSIM_DRIVER d2xx::Status FT_Write(d2xx::Handle handle, void* buffer, uint32_t count,
                                     uint32_t* bytesWritten) {
    return OnChip(handle, [&](d2xxsim::SimChip& chip) {
        return chip.Write(static_cast<const uint8_t*>(buffer), count, bytesWritten);
    });
}

D2XXSIM_DRIVER d2xx::Status FT_SetBaudRate(d2xx::Handle handle, uint32_t baudRate) {
    return OnChip(handle, [&](d2xxsim::SimChip& chip) {
        chip.SetBaudRate(baudRate);
        return d2xx::kOk;
    });
}

D2XXSIM_DRIVER d2xx::Status FT_SetDataCharacteristics(d2xx::Handle handle, uint8_t wordLength,
                                                      uint8_t stopBits, uint8_t parity) {
    return OnChip(handle, [&](d2xxsim::SimChip& chip) {
        chip.SetDataCharacteristics(wordLength, stopBits, parity);
        return d2xx::kOk;
    });
}

D2XXSIM_DRIVER d2xx::Status FT_SetFlowControl(d2xx::Handle handle, uint16_t flowControl, uint8_t, uint8_t) {
    return OnChip(handle, [&](d2xxsim::SimChip& chip) {
        chip.SetFlowControl(flowControl);
        return d2xx::kOk;
    });
}

D2XXSIM_DRIVER d2xx::Status FT_SetTimeouts(d2xx::Handle handle, uint32_t readTimeoutMs,
                                           uint32_t writeTimeoutMs) {
    return OnChip(handle,
                  [&](d2xxsim::SimChip& chip) { return chip.SetTimeouts(readTimeoutMs, writeTimeoutMs); });
}

D2XXSIM_DRIVER d2xx::Status FT_GetStatus(d2xx::Handle handle, uint32_t* receiveQueueBytes,
                                         uint32_t* transmitQueueBytes, uint32_t* eventStatus) {
    return OnChip(handle, [&](d2xxsim::SimChip& chip) {
        return chip.GetStatus(receiveQueueBytes, transmitQueueBytes, eventStatus);
    });
}

D2XXSIM_DRIVER d2xx::Status FT_SetBitMode(d2xx::Handle handle, uint8_t mask, uint8_t mode) {
    return OnChip(handle, [&](d2xxsim::SimChip& chip) {
        chip.SetBitMode(mask, mode);
        return d2xx::kOk;
    });
}

D2XXSIM_DRIVER d2xx::Status FT_EE_Read(d2xx::Handle handle, d2xx::ProgramData* data) {
    return OnChip(handle, [&](d2xxsim::SimChip& chip) { return chip.ReadEeprom(data); });
}

D2XXSIM_DRIVER d2xx::Status FT_EE_Program(d2xx::Handle handle, d2xx::ProgramData* data) {
    return OnChip(handle, [&](d2xxsim::SimChip& chip) { return chip.ProgramEeprom(data); });
}
