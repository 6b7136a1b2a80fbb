#include "tools/testsupport/simulated_program.h"

#include "app/qvlib/qvlib.h"

namespace qvtest {

SimulatedProgram::SimulatedProgram(uint32_t clockStart) : noChips_("D2XXSIM_DEVICES", ""), app_(clockStart) {}

void SimulatedProgram::ReleaseDevices() {
    app_.DropLink();
    QVLib::CloseDevice();
    devices.Plug("");
}

}  // namespace qvtest
