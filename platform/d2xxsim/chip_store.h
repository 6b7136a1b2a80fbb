#pragma once

// What a simulated chip keeps when it is unplugged: its EEPROM and the memory of the device behind
// it, optionally persisted in a folder (D2XXSIM_STATE) between runs.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/d2xxsim/d2xxsim_control.h"
#include "platform/d2xxsim/products.h"

namespace d2xxsim {

struct ChipStorage {
    d2xxsim_eeprom eeprom{};
    std::vector<uint8_t> memory;
};

// The EEPROM and memory of a factory-fresh chip of the kind at the location.
ChipStorage FactoryStorage(const ProductKind& kind, uint32_t locationId);

// True when the EEPROM's strings are zero-terminated within their fields.
bool EepromStringsTerminated(const d2xxsim_eeprom& eeprom);

// The EEPROM as the text of an EEPROM file, and back. Parsing starts from the given values and
// fails (leaving them as they were) on any malformed line.
std::string EepromToText(const d2xxsim_eeprom& eeprom);
bool EepromFromText(const std::string& text, d2xxsim_eeprom& eeprom);

// One folder of chip files, named by location id and kind; an empty path keeps nothing.
class StateFolder {
  public:
    StateFolder() = default;
    explicit StateFolder(std::string path);

    bool enabled() const { return !path_.empty(); }

    // Replaces the parts of storage found in the folder. A malformed EEPROM file is reported on
    // standard error and left alone (the factory identity is used, and the file is only replaced
    // once the EEPROM is programmed).
    void Load(const std::string& kind, uint32_t locationId, ChipStorage& storage) const;
    void SaveEeprom(const std::string& kind, uint32_t locationId, const d2xxsim_eeprom& eeprom) const;
    void SaveMemory(const std::string& kind, uint32_t locationId, const std::vector<uint8_t>& memory) const;

  private:
    std::string FileName(const std::string& kind, uint32_t locationId, const char* extension) const;

    std::string path_;
};

}  // namespace d2xxsim
