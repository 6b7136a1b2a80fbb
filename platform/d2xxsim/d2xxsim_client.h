#pragma once

// Binds the simulator's control API in a test process, header only.
//
// The test loads the same libd2xxsim.so that the shared library loads as its driver (QVLIB_D2XX), so
// both reach one simulator. Construct a d2xxsim::Client after pointing QVLIB_D2XX at the simulator (for
// example with qvtest::UseSimulatedDriver()); every member is a function pointer named after the
// control function without its "d2xxsim_" prefix:
//
//     qvtest::UseSimulatedDriver();
//     d2xxsim::Client sim;
//     sim.reset();
//     uint32_t loc = sim.attach("blank", 0x2000);

#include <dlfcn.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "platform/d2xxsim/d2xxsim_control.h"

namespace d2xxsim {

// The simulator as loaded in the test process: the file QVLIB_D2XX names (or the path given), with
// functions bound by name. Throws when the file cannot be loaded or lacks a function.
class Library {
  public:
    explicit Library(std::string path = {}) {
        if (path.empty()) {
            const char* configured = std::getenv("QVLIB_D2XX");
            if (!configured || !*configured) {
                throw std::runtime_error("QVLIB_D2XX does not name the simulator");
            }
            path = configured;
        }
        handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle_) {
            const char* reason = dlerror();
            throw std::runtime_error("cannot load " + path + ": " + (reason ? reason : "unknown error"));
        }
    }
    ~Library() { dlclose(handle_); }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    template <typename Fn>
    void Bind(Fn& fn, const char* name) const {
        fn = reinterpret_cast<Fn>(dlsym(handle_, name));
        if (!fn) {
            throw std::runtime_error(std::string("the simulator has no function ") + name);
        }
    }

  private:
    void* handle_ = nullptr;
};

class Client {
  public:
    // Loads the file QVLIB_D2XX names, or the given path.
    explicit Client(std::string path = {}) : library_(std::move(path)) {
        Bind(reset, "d2xxsim_reset");
        Bind(attach, "d2xxsim_attach");
        Bind(detach, "d2xxsim_detach");
        Bind(chip_count, "d2xxsim_chip_count");
        Bind(chip_location, "d2xxsim_chip_location");
        Bind(eeprom_read, "d2xxsim_eeprom_read");
        Bind(eeprom_write, "d2xxsim_eeprom_write");
        Bind(memory_size, "d2xxsim_memory_size");
        Bind(memory_read, "d2xxsim_memory_read");
        Bind(memory_write, "d2xxsim_memory_write");
        Bind(line_state, "d2xxsim_line_state");
        Bind(set_faults, "d2xxsim_set_faults");
        Bind(fault_channel, "d2xxsim_fault_channel");
        Bind(fault_reply, "d2xxsim_fault_reply");
        Bind(request_count, "d2xxsim_request_count");
        Bind(request_get, "d2xxsim_request_get");
        Bind(request_clear, "d2xxsim_request_clear");
    }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    decltype(&d2xxsim_reset) reset = nullptr;
    decltype(&d2xxsim_attach) attach = nullptr;
    decltype(&d2xxsim_detach) detach = nullptr;
    decltype(&d2xxsim_chip_count) chip_count = nullptr;
    decltype(&d2xxsim_chip_location) chip_location = nullptr;
    decltype(&d2xxsim_eeprom_read) eeprom_read = nullptr;
    decltype(&d2xxsim_eeprom_write) eeprom_write = nullptr;
    decltype(&d2xxsim_memory_size) memory_size = nullptr;
    decltype(&d2xxsim_memory_read) memory_read = nullptr;
    decltype(&d2xxsim_memory_write) memory_write = nullptr;
    decltype(&d2xxsim_line_state) line_state = nullptr;
    decltype(&d2xxsim_set_faults) set_faults = nullptr;
    decltype(&d2xxsim_fault_channel) fault_channel = nullptr;
    decltype(&d2xxsim_fault_reply) fault_reply = nullptr;
    decltype(&d2xxsim_request_count) request_count = nullptr;
    decltype(&d2xxsim_request_get) request_get = nullptr;
    decltype(&d2xxsim_request_clear) request_clear = nullptr;

    // The line and device state of a chip; throws for an unknown chip.
    d2xxsim_line Line(uint32_t locationId) const {
        d2xxsim_line line{};
        if (line_state(locationId, &line) != 1) {
            throw std::runtime_error("no simulated chip at that location");
        }
        return line;
    }

    // The EEPROM of a chip; throws for an unknown chip.
    d2xxsim_eeprom Eeprom(uint32_t locationId) const {
        d2xxsim_eeprom eeprom{};
        if (eeprom_read(locationId, &eeprom) != 1) {
            throw std::runtime_error("no simulated chip at that location");
        }
        return eeprom;
    }

  private:
    template <typename Fn>
    void Bind(Fn& fn, const char* name) {
        library_.Bind(fn, name);
    }

    Library library_;
};

}  // namespace d2xxsim
