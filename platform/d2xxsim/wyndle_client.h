#pragma once

// Binds the simulated Wyndle's own control function in a test process, header only, the way
// d2xxsim::Client binds the simulator's (load the file QVLIB_D2XX names, bind by name).

#include <stdexcept>
#include <string>

#include "platform/d2xxsim/d2xxsim_client.h"
#include "platform/d2xxsim/wyndle_device.h"

namespace d2xxsim {

class WyndleClient {
  public:
    WyndleClient() { library_.Bind(fault, "d2xxsim_wyndle_fault"); }
    WyndleClient(const WyndleClient&) = delete;
    WyndleClient& operator=(const WyndleClient&) = delete;

    decltype(&d2xxsim_wyndle_fault) fault = nullptr;

  private:
    Library library_;
};

}  // namespace d2xxsim
