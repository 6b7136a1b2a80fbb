/*
 * Helpers that drive the program's link over the simulated chips, stepping it as the main window's
 * timer would. Also a fixture base that builds the program's services with no chips plugged, and
 * that releases the link, then the device, then the chips.
 */
#include "tools/testsupport/simulated_program.h"

#include <gtest/gtest.h>

#include "app/link/qv_comm_link.h"
#include "app/qvlib/qvlib.h"

namespace qvtest {

bool StepLinkToChip(uint32_t location) {
    QVCommLink& link = QVComm::CommLink();
    for (int step = 0; step < 5; ++step) {
        link.Update();
        // For a chip, being connected is not enough: the loop also waits for the library to hold
        // the device open. For location 0, only being disconnected counts.
        if (link.IsConnected() == (location != 0) && (location == 0 || QVLib::IsDeviceOpen() == 1)) {
            break;
        }
    }
    // The result does not look at whether the device is open, so five steps that connect without
    // opening still return true.
    return link.IsConnected() == (location != 0);
}

void PlugChips(SimulatedDevices& devices, const std::string& kinds, uint32_t& location,
               std::vector<QString>& lines, const std::string& stateFolder) {
    const std::vector<uint32_t> chips = devices.Plug(kinds, stateFolder);
    location = chips.empty() ? 0 : chips.front();
    ASSERT_TRUE(StepLinkToChip(location));
    if (location != 0) {
        devices.ClearLog(location);
    }
    lines.clear();
}

// noChips_ is declared before app_, so D2XXSIM_DEVICES is already empty while the services are
// built.
SimulatedProgram::SimulatedProgram(uint32_t clockStart) : noChips_("D2XXSIM_DEVICES", ""), app_(clockStart) {}

void SimulatedProgram::ReleaseDevices() {
    // The link is dropped before the device it may hold open is closed.
    app_.DropLink();
    QVLib::CloseDevice();
    devices.Plug("");
}

}  // namespace qvtest
