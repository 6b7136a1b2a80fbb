#pragma once

// The set of simulated chips behind the D2XX functions: what is plugged in, the open handles, and
// the configuration from the environment. One instance per process, guarded by one mutex.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/d2xxsim/chip_store.h"
#include "platform/d2xxsim/sim_chip.h"

namespace d2xxsim {

// Copies up to length bytes from offset into out (for the control API); returns how many.
int32_t CopyBytes(const std::vector<uint8_t>& bytes, uint32_t offset, uint8_t* out, uint32_t length);

class Simulator {
  public:
    // The instance, configured from the environment at its first use.
    static Simulator& Get();
    std::mutex& mutex() { return mutex_; }
    // Catches up with what the devices did and what time did since the last call: a chip whose device
    // lost contact is unplugged, and plugged in again where it was once its time away has passed.
    // Every entry calls it under the lock, before and after its work.
    void Advance();

    ~Simulator();

    // D2XX side.
    uint32_t ChipCount() const { return static_cast<uint32_t>(chips_.size()); }
    ft::FT_STATUS ListNodes(ft::FT_DEVICE_LIST_INFO_NODE* nodes, uint32_t* count) const;
    ft::FT_STATUS OpenByLocation(uint32_t locationId, ft::FT_HANDLE* handle);
    // The chip the handle is open on; null with the status to answer when the handle is unknown or
    // its chip was unplugged.
    SimChip* ChipFor(ft::FT_HANDLE handle, ft::FT_STATUS& status);
    ft::FT_STATUS Close(ft::FT_HANDLE handle);

    // Control side.
    void Reset();
    uint32_t Attach(const std::string& kind, uint32_t locationId);
    bool Detach(uint32_t locationId);
    SimChip* Chip(uint32_t locationId);
    SimChip* ChipAt(int32_t index);

  private:
    Simulator();
    void Configure();
    void ForgetAll();
    uint32_t FreeLocation();

    std::mutex mutex_;
    StateFolder state_;
    bool paced_ = false;
    std::vector<std::unique_ptr<SimChip>> chips_;  // in the order they were plugged in
    // Unplugged chips by location: their kind and what they keep.
    std::map<uint32_t, std::pair<std::string, ChipStorage>> unplugged_;
    std::map<uintptr_t, uint32_t> handles_;  // open handles and the location they were opened on
    struct Return {
        std::string kind;
        uint32_t location = 0;
        Clock::time_point at;
    };
    std::vector<Return> returns_;  // chips away after a contact loss, and when they come back
    uintptr_t nextHandle_ = 0x100;
    uint32_t nextLocation_ = 0x1001;
};

}  // namespace d2xxsim
