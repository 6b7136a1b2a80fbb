// The simulator's control API for tests (see d2xxsim_control.h).

#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/d2xxsim/d2xxsim_control.h"
#include "platform/d2xxsim/simulator.h"

namespace {

using d2xxsim::Simulator;

// Holds the simulator's mutex for one control call and calls Advance once after taking it and once
// before releasing it: members are built in declaration order, so sim is set and the lock taken
// before the constructor body, and the destructor body runs before the lock is released.
struct Locked {
    Locked() { sim.Advance(); }
    ~Locked() { sim.Advance(); }
    Simulator& sim = Simulator::Get();
    std::lock_guard<std::mutex> lock{sim.mutex()};
};

}  // namespace

D2XXSIM_API void d2xxsim_reset(void) {
    Locked l;
    l.sim.Reset();
}

D2XXSIM_API uint32_t d2xxsim_attach(const char* kind, uint32_t locationId) {
    // A null kind is refused before the simulator is locked or touched.
    if (!kind) {
        return 0;
    }
    Locked l;
    return l.sim.Attach(kind, locationId);
}

D2XXSIM_API int32_t d2xxsim_detach(uint32_t locationId) {
    Locked l;
    return l.sim.Detach(locationId) ? 1 : 0;
}

D2XXSIM_API int32_t d2xxsim_chip_count(void) {
    Locked l;
    return static_cast<int32_t>(l.sim.ChipCount());
}

D2XXSIM_API uint32_t d2xxsim_chip_location(int32_t index) {
    Locked l;
    d2xxsim::SimChip* chip = l.sim.ChipAt(index);
    // Gives 0 when ChipAt finds no chip at the index.
    return chip ? chip->location() : 0;
}

D2XXSIM_API int32_t d2xxsim_eeprom_read(uint32_t locationId, d2xxsim_eeprom* out) {
    Locked l;
    d2xxsim::SimChip* chip = l.sim.Chip(locationId);
    if (!chip || !out) {
        return 0;
    }
    *out = chip->eeprom();
    return 1;
}

D2XXSIM_API int32_t d2xxsim_eeprom_write(uint32_t locationId, const d2xxsim_eeprom* in) {
    Locked l;
    d2xxsim::SimChip* chip = l.sim.Chip(locationId);
    // Refused when any string lacks a terminator within its field, so WriteEeprom only sees
    // terminated strings.
    if (!chip || !in || !d2xxsim::EepromStringsTerminated(*in)) {
        return 0;
    }
    chip->WriteEeprom(*in);
    return 1;
}

D2XXSIM_API int32_t d2xxsim_memory_size(uint32_t locationId) {
    Locked l;
    d2xxsim::SimChip* chip = l.sim.Chip(locationId);
    // -1 tells a missing chip, or a chip without a device, apart from an empty memory, which gives
    // 0.
    if (!chip || !chip->hasDevice()) {
        return -1;
    }
    return static_cast<int32_t>(chip->memory().size());
}

D2XXSIM_API int32_t d2xxsim_memory_read(uint32_t locationId, uint32_t offset, uint8_t* out, uint32_t length) {
    Locked l;
    d2xxsim::SimChip* chip = l.sim.Chip(locationId);
    if (!chip || !chip->hasDevice() || (!out && length > 0)) {
        return -1;
    }
    return d2xxsim::CopyBytes(chip->memory(), offset, out, length);
}

D2XXSIM_API int32_t d2xxsim_memory_write(uint32_t locationId, uint32_t offset, const uint8_t* bytes,
                                         uint32_t length) {
    Locked l;
    d2xxsim::SimChip* chip = l.sim.Chip(locationId);
    if (!chip || !chip->hasDevice() || (!bytes && length > 0)) {
        return 0;
    }
    std::vector<uint8_t>& memory = chip->memory();
    // The end is worked out in 64 bits so offset + length cannot wrap, and memory grows with zero
    // bytes to reach it. Offset 10 and length 4 on a 12-byte memory grow it to 14 bytes; an offset
    // past the end leaves a gap of zeros.
    const uint64_t end = static_cast<uint64_t>(offset) + length;
    if (end > memory.size()) {
        memory.resize(static_cast<size_t>(end), 0);
    }
    if (length > 0) {
        std::memcpy(memory.data() + offset, bytes, length);
    }
    // Called after every accepted write, including one of length zero.
    chip->MemorySeeded();
    return 1;
}

D2XXSIM_API int32_t d2xxsim_line_state(uint32_t locationId, d2xxsim_line* out) {
    Locked l;
    d2xxsim::SimChip* chip = l.sim.Chip(locationId);
    if (!chip || !out) {
        return 0;
    }
    *out = chip->Line();
    return 1;
}

D2XXSIM_API int32_t d2xxsim_set_faults(uint32_t locationId, uint32_t faults) {
    Locked l;
    d2xxsim::SimChip* chip = l.sim.Chip(locationId);
    if (!chip) {
        return 0;
    }
    chip->SetFaults(faults);
    return 1;
}

D2XXSIM_API int32_t d2xxsim_fault_channel(uint32_t locationId, int32_t replyChannel, uint32_t nth,
                                          int32_t kind, uint32_t delayMs) {
    Locked l;
    d2xxsim::SimChip* chip = l.sim.Chip(locationId);
    return chip && chip->AddReplyFault(replyChannel, nth, kind, delayMs) ? 1 : 0;
}

D2XXSIM_API int32_t d2xxsim_fault_reply(uint32_t locationId, uint32_t nth, int32_t kind, uint32_t delayMs) {
    // Same as d2xxsim_fault_channel with -1 as the reply channel.
    return d2xxsim_fault_channel(locationId, -1, nth, kind, delayMs);
}

D2XXSIM_API int32_t d2xxsim_request_count(uint32_t locationId) {
    Locked l;
    d2xxsim::SimChip* chip = l.sim.Chip(locationId);
    if (!chip || !chip->requests()) {
        // -1 for no chip, 0 for a chip without a request log.
        return chip ? 0 : -1;
    }
    return static_cast<int32_t>(chip->requests()->size());
}

D2XXSIM_API int32_t d2xxsim_request_get(uint32_t locationId, int32_t index, int32_t* channel,
                                        uint8_t* payload, uint32_t capacity) {
    Locked l;
    d2xxsim::SimChip* chip = l.sim.Chip(locationId);
    if (!chip || !chip->requests() || index < 0 || static_cast<size_t>(index) >= chip->requests()->size()) {
        return -1;
    }
    const d2xxsim::LoggedPacket& entry = (*chip->requests())[static_cast<size_t>(index)];
    if (channel) {
        *channel = entry.channel;
    }
    // Copies at most capacity bytes but returns the full payload size, so a result larger than
    // capacity shows the copy was cut; a null payload just asks for the size.
    const size_t n = std::min<size_t>(capacity, entry.payload.size());
    if (payload && n > 0) {
        std::memcpy(payload, entry.payload.data(), n);
    }
    return static_cast<int32_t>(entry.payload.size());
}

D2XXSIM_API int32_t d2xxsim_request_clear(uint32_t locationId) {
    Locked l;
    d2xxsim::SimChip* chip = l.sim.Chip(locationId);
    if (!chip) {
        return 0;
    }
    // A chip without a request log still counts as cleared.
    if (chip->requests()) {
        chip->requests()->clear();
    }
    return 1;
}
