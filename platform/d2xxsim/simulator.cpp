/*
 * Holds the process's simulated chips: Configure reads D2XXSIM_REALTIME, D2XXSIM_STATE and
 * D2XXSIM_DEVICES and attaches one chip per kind named, and Reset forgets everything and does that
 * again. Attach and Detach plug and unplug chips by location; an unplugged chip's storage is
 * shelved under its location, so a chip of the same kind plugged in there again gets it back.
 * Handles map to locations, not to chips, so a handle outlives an unplug and ChipFor then answers
 * it with an I/O error until Close forgets it. Advance turns a device's contact loss into a detach
 * now and a timed re-attach through returns_.
 */
#include "platform/d2xxsim/simulator.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace d2xxsim {
namespace {

// Attach takes location 0 to mean that it should pick one, so FreeLocation never hands out 0.
constexpr uint32_t kFirstLocation = 0x1001;

// Only spaces and tabs are stripped; a blank token becomes empty and is skipped by the caller.
std::string Trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return {};
    }
    const size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

std::vector<std::string> ConfiguredKinds() {
    const char* devices = std::getenv("D2XXSIM_DEVICES");
    if (!devices) {
        // Unset gives one default chip; set but empty gives no chips, and " a, ,b " gives a and b.
        return {"wyndle"};
    }
    std::vector<std::string> kinds;
    std::istringstream in(devices);
    std::string token;
    while (std::getline(in, token, ',')) {
        token = Trimmed(token);
        if (!token.empty()) {
            kinds.push_back(token);
        }
    }
    return kinds;
}

// The node's strings may be shorter than the EEPROM's: cut, always terminated.
template <size_t N, size_t M>
void CopyCut(char (&target)[N], const char (&source)[M]) {
    // strnlen stays within a source that has no terminator, and N - 1 keeps room for one: a
    // 16-character serial copied into char[8] keeps its first 7 characters.
    const size_t length = std::min(strnlen(source, M), N - 1);
    std::memcpy(target, source, length);
    target[length] = '\0';
}

uintptr_t HandleValue(ft::FT_HANDLE handle) {
    return reinterpret_cast<uintptr_t>(handle);
}

}  // namespace

int32_t CopyBytes(const std::vector<uint8_t>& bytes, uint32_t offset, uint8_t* out, uint32_t length) {
    if (offset >= bytes.size()) {
        return 0;
    }
    // With 10 bytes, offset 8 and length 5, two bytes are copied.
    const uint32_t n = std::min<uint32_t>(length, static_cast<uint32_t>(bytes.size() - offset));
    if (n > 0) {
        std::memcpy(out, bytes.data() + offset, n);
    }
    return static_cast<int32_t>(n);
}

Simulator& Simulator::Get() {
    static Simulator simulator;
    return simulator;
}

Simulator::Simulator() {
    Configure();
}

Simulator::~Simulator() {
    // Flushing here writes changed device memory to the state folder when the process ends.
    for (auto& chip : chips_) {
        chip->Flush();
    }
}

void Simulator::Configure() {
    const char* realtime = std::getenv("D2XXSIM_REALTIME");
    // Only the exact value "1" turns pacing on.
    paced_ = realtime && std::strcmp(realtime, "1") == 0;
    const char* state = std::getenv("D2XXSIM_STATE");
    state_ = StateFolder(state ? state : "");
    // Restarting the counter makes a Reset hand out the same locations again.
    nextLocation_ = kFirstLocation;
    for (const std::string& kind : ConfiguredKinds()) {
        // With location 0 Attach only fails on an unknown kind.
        if (!Attach(kind, 0)) {
            std::fprintf(stderr, "d2xxsim: D2XXSIM_DEVICES names an unknown kind of chip: %s\n",
                         kind.c_str());
        }
    }
}

void Simulator::ForgetAll() {
    for (auto& chip : chips_) {
        chip->Flush();
    }
    // Handles from before a Reset become unknown and answer FT_INVALID_HANDLE.
    handles_.clear();
    chips_.clear();
    unplugged_.clear();
    returns_.clear();
}

void Simulator::Advance() {
    std::vector<Return> away;
    const Clock::time_point now = Clock::now();
    // Losses are collected first because Detach erases from chips_, which would break this loop.
    for (auto& chip : chips_) {
        uint32_t forMs = 0;
        if (chip->TakeContactLoss(forMs)) {
            away.push_back({chip->kind().name, chip->location(), now + std::chrono::milliseconds(forMs)});
        }
    }
    for (const Return& r : away) {
        Detach(r.location);
    }
    // A return is checked in the same call that adds it, so a loss of 0 ms plugs the chip back in
    // before Advance returns.
    returns_.insert(returns_.end(), away.begin(), away.end());
    for (auto it = returns_.begin(); it != returns_.end();) {
        if (it->at <= now) {
            // Refused when a chip was plugged in there by hand meanwhile: that one stays.
            Attach(it->kind, it->location);
            it = returns_.erase(it);
        } else {
            ++it;
        }
    }
}

void Simulator::Reset() {
    ForgetAll();
    Configure();
}

uint32_t Simulator::FreeLocation() {
    // Skips locations in use, locations holding a shelved chip, and 0 once the counter wraps.
    while (Chip(nextLocation_) || unplugged_.count(nextLocation_) || nextLocation_ == 0) {
        ++nextLocation_;
    }
    return nextLocation_++;
}

uint32_t Simulator::Attach(const std::string& kindName, uint32_t locationId) {
    const ProductKind* kind = FindProduct(kindName);
    if (!kind) {
        return 0;
    }
    if (locationId == 0) {
        locationId = FreeLocation();
    } else if (Chip(locationId)) {
        return 0;
    }
    // Storage comes from the shelf when a chip of the same kind was unplugged here; otherwise the
    // state folder is asked, starting from factory storage.
    ChipStorage storage = FactoryStorage(*kind, locationId);
    auto shelved = unplugged_.find(locationId);
    if (shelved != unplugged_.end() && shelved->second.first == kindName) {
        storage = shelved->second.second;
    } else {
        state_.Load(kindName, locationId, storage);
    }
    // A shelved chip of another kind loses its storage here.
    if (shelved != unplugged_.end()) {
        unplugged_.erase(shelved);
    }
    chips_.push_back(std::make_unique<SimChip>(*kind, locationId, std::move(storage), paced_, state_));
    return locationId;
}

bool Simulator::Detach(uint32_t locationId) {
    auto it = std::find_if(chips_.begin(), chips_.end(),
                           [locationId](const auto& chip) { return chip->location() == locationId; });
    if (it == chips_.end()) {
        return false;
    }
    (*it)->Flush();
    // The storage is taken after Flush, so the shelf holds what was just written.
    unplugged_[locationId] = {(*it)->kind().name, (*it)->storage()};
    // Handles open on it stay known, so that every call on them fails until they are closed.
    chips_.erase(it);
    return true;
}

SimChip* Simulator::Chip(uint32_t locationId) {
    for (auto& chip : chips_) {
        if (chip->location() == locationId) {
            return chip.get();
        }
    }
    return nullptr;
}

SimChip* Simulator::ChipAt(int32_t index) {
    if (index < 0 || static_cast<size_t>(index) >= chips_.size()) {
        return nullptr;
    }
    return chips_[static_cast<size_t>(index)].get();
}

ft::FT_STATUS Simulator::ListNodes(ft::FT_DEVICE_LIST_INFO_NODE* nodes, uint32_t* count) const {
    if (!nodes || !count) {
        return ft::FT_INVALID_PARAMETER;
    }
    // Fills at most *count nodes in plug order and writes back how many; more chips than room is
    // not an error.
    const uint32_t n = std::min<uint32_t>(*count, ChipCount());
    for (uint32_t i = 0; i < n; ++i) {
        const SimChip& chip = *chips_[i];
        ft::FT_DEVICE_LIST_INFO_NODE& node = nodes[i];
        std::memset(&node, 0, sizeof node);
        node.Flags = chip.openHandle() != 0 ? ft::FT_FLAGS_OPENED : 0;
        node.Type = ft::FT_DEVICE_232R;
        // Vendor id in the high 16 bits, product id in the low 16.
        node.ID = (uint32_t{chip.eeprom().VendorId} << 16) | chip.eeprom().ProductId;
        node.LocId = chip.location();
        CopyCut(node.SerialNumber, chip.eeprom().serialNumber);
        CopyCut(node.Description, chip.eeprom().description);
        node.ftHandle = reinterpret_cast<ft::FT_HANDLE>(chip.openHandle());
    }
    *count = n;
    return ft::FT_OK;
}

ft::FT_STATUS Simulator::OpenByLocation(uint32_t locationId, ft::FT_HANDLE* handle) {
    if (!handle) {
        return ft::FT_INVALID_PARAMETER;
    }
    *handle = nullptr;
    SimChip* chip = Chip(locationId);
    if (!chip) {
        return ft::FT_DEVICE_NOT_FOUND;
    }
    // One handle at a time, as on real hardware.
    if (chip->openHandle() != 0 || (chip->faults() & D2XXSIM_FAULT_REFUSE_OPEN)) {
        return ft::FT_DEVICE_NOT_OPENED;
    }
    // Values start at 0x100 and only go up, Reset included, so a stale handle never names a newer
    // open.
    const uintptr_t value = nextHandle_++;
    handles_[value] = locationId;
    chip->Open(value);
    *handle = reinterpret_cast<ft::FT_HANDLE>(value);
    return ft::FT_OK;
}

SimChip* Simulator::ChipFor(ft::FT_HANDLE handle, ft::FT_STATUS& status) {
    auto it = handles_.find(HandleValue(handle));
    if (it == handles_.end()) {
        status = ft::FT_INVALID_HANDLE;
        return nullptr;
    }
    SimChip* chip = Chip(it->second);
    // Also an I/O error when another chip now sits at that location, or the chip there is open
    // under another handle.
    if (!chip || chip->openHandle() != it->first) {
        status = ft::FT_IO_ERROR;
        return nullptr;
    }
    status = ft::FT_OK;
    return chip;
}

ft::FT_STATUS Simulator::Close(ft::FT_HANDLE handle) {
    auto it = handles_.find(HandleValue(handle));
    if (it == handles_.end()) {
        return ft::FT_INVALID_HANDLE;
    }
    SimChip* chip = Chip(it->second);
    // Closing a handle whose chip is gone still succeeds and forgets the handle.
    if (chip && chip->openHandle() == it->first) {
        chip->Close();
    }
    handles_.erase(it);
    return ft::FT_OK;
}

}  // namespace d2xxsim
