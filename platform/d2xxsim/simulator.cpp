#include "platform/d2xxsim/simulator.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace d2xxsim {
namespace {

constexpr uint32_t kFirstLocation = 0x1001;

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

uintptr_t HandleValue(d2xx::Handle handle) {
    return reinterpret_cast<uintptr_t>(handle);
}

}  // namespace

Simulator& Simulator::Get() {
    static Simulator simulator;
    return simulator;
}

Simulator::Simulator() {
    Configure();
}

Simulator::~Simulator() {
    for (auto& chip : chips_) {
        chip->Flush();
    }
}

void Simulator::Configure() {
    const char* realtime = std::getenv("D2XXSIM_REALTIME");
    paced_ = realtime && std::strcmp(realtime, "1") == 0;
    const char* state = std::getenv("D2XXSIM_STATE");
    state_ = StateFolder(state ? state : "");
    nextLocation_ = kFirstLocation;
    for (const std::string& kind : ConfiguredKinds()) {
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
    handles_.clear();
    chips_.clear();
    unplugged_.clear();
}

void Simulator::Reset() {
    ForgetAll();
    Configure();
}

uint32_t Simulator::FreeLocation() {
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
    ChipStorage storage = FactoryStorage(*kind, locationId);
    auto shelved = unplugged_.find(locationId);
    if (shelved != unplugged_.end() && shelved->second.first == kindName) {
        storage = shelved->second.second;
    } else {
        state_.Load(kindName, locationId, storage);
    }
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

d2xx::Status Simulator::ListNodes(d2xx::DeviceListNode* nodes, uint32_t* count) const {
    if (!nodes || !count) {
        return kInvalidParameter;
    }
    const uint32_t n = std::min<uint32_t>(*count, ChipCount());
    for (uint32_t i = 0; i < n; ++i) {
        std::memset(&nodes[i], 0, sizeof nodes[i]);
        nodes[i].LocId = chips_[i]->location();
    }
    *count = n;
    return d2xx::kOk;
}

d2xx::Status Simulator::OpenByLocation(uint32_t locationId, d2xx::Handle* handle) {
    if (!handle) {
        return kInvalidParameter;
    }
    *handle = nullptr;
    SimChip* chip = Chip(locationId);
    if (!chip) {
        return kDeviceNotFound;
    }
    // One handle at a time, as on real hardware.
    if (chip->openHandle() != 0 || (chip->faults() & D2XXSIM_FAULT_REFUSE_OPEN)) {
        return kDeviceNotOpened;
    }
    const uintptr_t value = nextHandle_++;
    handles_[value] = locationId;
    chip->Open(value);
    *handle = reinterpret_cast<d2xx::Handle>(value);
    return d2xx::kOk;
}

SimChip* Simulator::ChipFor(d2xx::Handle handle, d2xx::Status& status) {
    auto it = handles_.find(HandleValue(handle));
    if (it == handles_.end()) {
        status = kInvalidHandle;
        return nullptr;
    }
    SimChip* chip = Chip(it->second);
    if (!chip || chip->openHandle() != it->first) {
        status = kIoError;
        return nullptr;
    }
    status = d2xx::kOk;
    return chip;
}

d2xx::Status Simulator::Close(d2xx::Handle handle) {
    auto it = handles_.find(HandleValue(handle));
    if (it == handles_.end()) {
        return kInvalidHandle;
    }
    SimChip* chip = Chip(it->second);
    if (chip && chip->openHandle() == it->first) {
        chip->Close();
    }
    handles_.erase(it);
    return d2xx::kOk;
}

}  // namespace d2xxsim
