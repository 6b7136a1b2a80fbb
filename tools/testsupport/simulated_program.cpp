#include "tools/testsupport/simulated_program.h"

#include "app/link/qv_comm_link.h"
#include "app/qvlib/qvlib.h"

namespace qvtest {

bool StepLinkToChip(uint32_t location) {
    QVCommLink& link = QVComm::CommLink();
    for (int step = 0; step < 5; ++step) {
        link.Update();
        if (link.IsConnected() == (location != 0) && (location == 0 || QVLib::IsDeviceOpen() == 1)) {
            break;
        }
    }
    return link.IsConnected() == (location != 0);
}

SimulatedProgram::SimulatedProgram(uint32_t clockStart) : noChips_("D2XXSIM_DEVICES", ""), app_(clockStart) {}

void SimulatedProgram::ReleaseDevices() {
    app_.DropLink();
    QVLib::CloseDevice();
    devices.Plug("");
}

}  // namespace qvtest
