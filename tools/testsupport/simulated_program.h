#pragma once

// The program's services over the simulated chips of libd2xxsim.so, for fixtures that run the link or
// the main window over the real libQVLib.so: none plugged in (for the programs a test starts too, and
// whatever resets the simulator by itself), a manual clock, scripted prompts, the debug lines
// recorded once asked for, and a link of the test's own.
//
//     class LinkTest : public ::testing::Test, protected qvtest::SimulatedProgram {
//         LinkTest() : SimulatedProgram(0xFFFFF000u) {}
//         void TearDown() override { ReleaseDevices(); }
//     };

#include <QString>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/clock/ms_clock.h"
#include "platform/d2xxsim/d2xxsim_client.h"
#include "tools/testsupport/app_services.h"
#include "tools/testsupport/scripted_prompt_service.h"
#include "tools/testsupport/simulated_devices.h"
#include "tools/testsupport/test_support.h"

namespace qvtest {

// Steps the program's link as the main window's timer would, five steps at most, until it is connected
// to the chip at location with the library holding the chip open (location 0: until it is connected
// to none); whether it is connected, or not connected, as location asks.
bool StepLinkToChip(uint32_t location);

// Resets the simulator with the listed chips and lets the link find them, as the main window's timer
// would: location becomes the first chip's (0: none), with its log cleared, and the debug lines
// recorded so far are dropped.
void PlugChips(SimulatedDevices& devices, const std::string& kinds, uint32_t& location,
               std::vector<QString>& lines, const std::string& stateFolder = "");

class SimulatedProgram {
  protected:
    // The clock starts at clockStart.
    explicit SimulatedProgram(uint32_t clockStart);

    // Drops the test's link, closes the device the library holds open and unplugs every chip.
    void ReleaseDevices();

    ScopedEnv noChips_;
    SimulatedDevices devices;
    d2xxsim::Client& sim = devices.control();
    AppServices app_;
    qvclock::ManualClock& clock = app_.clock;
    ScriptedPromptService& prompts = app_.prompts;
    std::vector<QString>& lines = app_.lines;
};

}  // namespace qvtest
