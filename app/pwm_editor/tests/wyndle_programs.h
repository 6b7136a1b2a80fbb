#pragma once

// The PWM programs as the tests see them: in the editor (a QVBuffer) and in a simulated Wyndle's
// memory.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

#include "app/link/qv_buffer.h"
#include "platform/d2xxsim/wyndle_device.h"
#include "tools/testsupport/simulated_devices.h"

namespace pwmtest {

using Bytes = qvtest::Bytes;

// n samples with zeros and non-zeros mixed, none of them all the same.
inline Bytes MixedSamples(size_t n) {
    Bytes samples(n);
    for (size_t i = 0; i < n; ++i) {
        samples[i] = static_cast<uint8_t>((i * 37 + 11) % 256);
    }
    return samples;
}

inline Bytes Samples(const QVBuffer& program) {
    Bytes samples;
    for (int32_t i = 1; i <= program.Length(); ++i) {
        samples.push_back(program.data(i));
    }
    return samples;
}

// Makes samples program p of the Wyndle at location: its length, then the samples.
inline void SeedProgram(qvtest::SimulatedDevices& devices, uint32_t location, int program,
                        const Bytes& samples) {
    namespace layout = d2xxsim::wyndle;
    devices.Seed(location, layout::LengthOffset(program),
                 {static_cast<uint8_t>(samples.size() % 256), static_cast<uint8_t>(samples.size() / 256)});
    if (!samples.empty()) {
        devices.Seed(location, layout::SamplesOffset(program), samples);
    }
}

// What the Wyndle at location holds as program p.
inline Bytes DeviceProgram(const qvtest::SimulatedDevices& devices, uint32_t location, int program) {
    namespace layout = d2xxsim::wyndle;
    const Bytes length = devices.Memory(location, layout::LengthOffset(program), 2);
    if (length.size() != 2) {
        ADD_FAILURE() << "no program length at " << location;
        return {};
    }
    return devices.Memory(location, layout::SamplesOffset(program), length[0] + 256u * length[1]);
}

}  // namespace pwmtest
