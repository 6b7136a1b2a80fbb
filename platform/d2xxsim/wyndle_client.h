#pragma once

// Binds the simulated Wyndle's own control function in a test process, header only, the way
// d2xxsim::Client binds the simulator's (load the file QVLIB_D2XX names, bind by name).

#include <dlfcn.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "platform/d2xxsim/wyndle_device.h"

namespace d2xxsim {

class WyndleClient {
  public:
    WyndleClient() {
        const char* path = std::getenv("QVLIB_D2XX");
        if (!path || !*path) {
            throw std::runtime_error("QVLIB_D2XX does not name the simulator");
        }
        handle_ = dlopen(path, RTLD_NOW | RTLD_LOCAL);
        if (!handle_) {
            throw std::runtime_error(std::string("cannot load ") + path);
        }
        fault = reinterpret_cast<decltype(fault)>(dlsym(handle_, "d2xxsim_wyndle_fault"));
        if (!fault) {
            dlclose(handle_);
            throw std::runtime_error("the simulator has no function d2xxsim_wyndle_fault");
        }
    }
    ~WyndleClient() { dlclose(handle_); }
    WyndleClient(const WyndleClient&) = delete;
    WyndleClient& operator=(const WyndleClient&) = delete;

    decltype(&d2xxsim_wyndle_fault) fault = nullptr;

  private:
    void* handle_ = nullptr;
};

}  // namespace d2xxsim
