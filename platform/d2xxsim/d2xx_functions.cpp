// The D2XX functions of the simulated driver library.

#include <mutex>

#include "platform/d2xxsim/d2xx_api.h"
#include "platform/d2xxsim/simulator.h"

namespace {

using d2xxsim::Simulator;
namespace ft = d2xxsim::ft;

// Runs fn on the chip the handle is open on, under the simulator's lock.
template <typename Fn>
ft::FT_STATUS OnChip(ft::FT_HANDLE handle, Fn fn) {
    // Every entry point holds the simulator's mutex for its whole call, so driver calls from
    // several threads run one at a time.
    Simulator& sim = Simulator::Get();
    std::lock_guard<std::mutex> lock(sim.mutex());
    // Advance runs before the handle is looked up, so whatever it brings about is already in
    // effect when the handle is checked.
    sim.Advance();
    ft::FT_STATUS status = ft::FT_OK;
    // When the handle resolves to no chip, ChipFor reports the reason through status. That status
    // is returned unchanged, and fn never runs.
    d2xxsim::SimChip* chip = sim.ChipFor(handle, status);
    if (!chip) {
        return status;
    }
    // fn runs with the lock held, so it must not call another driver function on this thread.
    // std::mutex is not recursive, and such a call would deadlock.
    status = fn(*chip);
    // The call may have made the device lose contact.
    sim.Advance();
    return status;
}

}  // namespace

D2XXSIM_DRIVER ft::FT_STATUS FT_CreateDeviceInfoList(uint32_t* count) {
    // A null count is rejected before locking, so a bad call neither waits for the lock nor
    // advances the simulator.
    if (!count) {
        return ft::FT_INVALID_PARAMETER;
    }
    Simulator& sim = Simulator::Get();
    std::lock_guard<std::mutex> lock(sim.mutex());
    sim.Advance();
    *count = sim.ChipCount();
    return ft::FT_OK;
}

D2XXSIM_DRIVER ft::FT_STATUS FT_GetDeviceInfoList(ft::FT_DEVICE_LIST_INFO_NODE* nodes, uint32_t* count) {
    Simulator& sim = Simulator::Get();
    std::lock_guard<std::mutex> lock(sim.mutex());
    sim.Advance();
    // Unlike the count function, this one leaves null pointers for ListNodes to judge.
    return sim.ListNodes(nodes, count);
}

D2XXSIM_DRIVER ft::FT_STATUS FT_OpenEx(void* argument, uint32_t flags, ft::FT_HANDLE* handle) {
    // The flag is checked before locking, so an unsupported open mode returns at once.
    if (flags != ft::FT_OPEN_BY_LOCATION) {
        return ft::FT_INVALID_PARAMETER;
    }
    Simulator& sim = Simulator::Get();
    std::lock_guard<std::mutex> lock(sim.mutex());
    sim.Advance();
    // For example, an argument whose value is 0x1001 opens the chip at 0x1001; the cast keeps only
    // the low 32 bits.
    return sim.OpenByLocation(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(argument)), handle);
}

D2XXSIM_DRIVER ft::FT_STATUS FT_Close(ft::FT_HANDLE handle) {
    Simulator& sim = Simulator::Get();
    std::lock_guard<std::mutex> lock(sim.mutex());
    sim.Advance();
    // FT_Close skips OnChip's ChipFor lookup and asks the simulator itself to close the handle.
    return sim.Close(handle);
}

D2XXSIM_DRIVER ft::FT_STATUS FT_Read(ft::FT_HANDLE handle, void* buffer, uint32_t bytesWanted,
                                     uint32_t* bytesRead) {
    return OnChip(handle, [&](d2xxsim::SimChip& chip) {
        return chip.Read(static_cast<uint8_t*>(buffer), bytesWanted, bytesRead);
    });
}

D2XXSIM_DRIVER ft::FT_STATUS FT_Write(ft::FT_HANDLE handle, void* buffer, uint32_t count,
                                      uint32_t* bytesWritten) {
    return OnChip(handle, [&](d2xxsim::SimChip& chip) {
        return chip.Write(static_cast<const uint8_t*>(buffer), count, bytesWritten);
    });
}

// Setters that cannot fail return FT_OK once the handle resolves; a bad handle still returns
// ChipFor's status.
D2XXSIM_DRIVER ft::FT_STATUS FT_SetBaudRate(ft::FT_HANDLE handle, uint32_t baudRate) {
    return OnChip(handle, [&](d2xxsim::SimChip& chip) {
        chip.SetBaudRate(baudRate);
        return ft::FT_OK;
    });
}

D2XXSIM_DRIVER ft::FT_STATUS FT_SetDataCharacteristics(ft::FT_HANDLE handle, uint8_t wordLength,
                                                       uint8_t stopBits, uint8_t parity) {
    return OnChip(handle, [&](d2xxsim::SimChip& chip) {
        chip.SetDataCharacteristics(wordLength, stopBits, parity);
        return ft::FT_OK;
    });
}

D2XXSIM_DRIVER ft::FT_STATUS FT_SetFlowControl(ft::FT_HANDLE handle, uint16_t flowControl, uint8_t, uint8_t) {
    return OnChip(handle, [&](d2xxsim::SimChip& chip) {
        chip.SetFlowControl(flowControl);
        return ft::FT_OK;
    });
}

D2XXSIM_DRIVER ft::FT_STATUS FT_SetTimeouts(ft::FT_HANDLE handle, uint32_t readTimeoutMs,
                                            uint32_t writeTimeoutMs) {
    // The chip's own status is returned, so a chip with the timeout fault set makes this call
    // fail.
    return OnChip(handle,
                  [&](d2xxsim::SimChip& chip) { return chip.SetTimeouts(readTimeoutMs, writeTimeoutMs); });
}

D2XXSIM_DRIVER ft::FT_STATUS FT_GetStatus(ft::FT_HANDLE handle, uint32_t* receiveQueueBytes,
                                          uint32_t* transmitQueueBytes, uint32_t* eventStatus) {
    return OnChip(handle, [&](d2xxsim::SimChip& chip) {
        return chip.GetStatus(receiveQueueBytes, transmitQueueBytes, eventStatus);
    });
}

D2XXSIM_DRIVER ft::FT_STATUS FT_SetBitMode(ft::FT_HANDLE handle, uint8_t mask, uint8_t mode) {
    return OnChip(handle, [&](d2xxsim::SimChip& chip) {
        chip.SetBitMode(mask, mode);
        return ft::FT_OK;
    });
}

D2XXSIM_DRIVER ft::FT_STATUS FT_EE_Read(ft::FT_HANDLE handle, ft::FT_PROGRAM_DATA* data) {
    // Both EEPROM calls hand the record straight to the chip and return its status, for example
    // when the EEPROM-refusal fault is set.
    return OnChip(handle, [&](d2xxsim::SimChip& chip) { return chip.ReadEeprom(data); });
}

D2XXSIM_DRIVER ft::FT_STATUS FT_EE_Program(ft::FT_HANDLE handle, ft::FT_PROGRAM_DATA* data) {
    return OnChip(handle, [&](d2xxsim::SimChip& chip) { return chip.ProgramEeprom(data); });
}
