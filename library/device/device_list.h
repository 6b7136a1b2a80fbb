#pragma once

// The link chips found by an enumeration, with the identity read from each chip's EEPROM.

#include <cstdint>
#include <iterator>
#include <map>
#include <string>

namespace qvlib {

// One chip's identity. The strings are the chip's bytes as stored, with no code page.
struct DeviceInfo {
    std::string Description;
    std::string Manufacturer;
    std::string ManufacturerId;
    std::string SerialNumber;
    bool InvertRXD = false;
    bool InvertTXD = false;
};

// The chips by ascending location id; position i in that order is device index i.
class DeviceList {
  public:
    // Stores the chip's identity, replacing an earlier entry of the same location.
    void Set(uint32_t locationId, const DeviceInfo& info) { entries_[locationId] = info; }
    int32_t Count() const { return static_cast<int32_t>(entries_.size()); }
    bool Empty() const { return entries_.empty(); }

    // The entry at a 0-based index; false for an index outside 0..Count()-1.
    bool At(int32_t index, uint32_t& locationId, DeviceInfo& info) const {
        if (index < 0 || index >= Count()) {
            return false;
        }
        auto it = std::next(entries_.begin(), index);
        locationId = it->first;
        info = it->second;
        return true;
    }

  private:
    std::map<uint32_t, DeviceInfo> entries_;
};

}  // namespace qvlib
