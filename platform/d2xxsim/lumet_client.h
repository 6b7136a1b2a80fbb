#pragma once

// Binds the simulated Lumet's own control function in a test process, header only, the way
// d2xxsim::Client binds the simulator's (load the file QVLIB_D2XX names, bind by name).

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/d2xxsim/d2xxsim_client.h"
#include "platform/d2xxsim/lumet_device.h"

namespace d2xxsim {

class LumetClient {
  public:
    LumetClient() { library_.Bind(staged, "d2xxsim_lumet_staged"); }
    LumetClient(const LumetClient&) = delete;
    LumetClient& operator=(const LumetClient&) = delete;

    decltype(&d2xxsim_lumet_staged) staged = nullptr;

    // The whole staged program; throws for a chip that is not a Lumet.
    std::vector<uint8_t> Staged(uint32_t locationId) const {
        std::vector<uint8_t> bytes(lumet::kMemorySize);
        const int32_t n = staged(locationId, 0, bytes.data(), lumet::kMemorySize);
        if (n < 0) {
            throw std::runtime_error("no simulated Lumet at that location");
        }
        bytes.resize(static_cast<size_t>(n));
        return bytes;
    }

  private:
    Library library_;
};

}  // namespace d2xxsim
