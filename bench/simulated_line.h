#pragma once

// What the benchmarks over the simulated line count with: the line's limit at 19200 baud, 11 bits a
// byte, the size of a frame on the wire, and the packets a simulated device received.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "library/link/frame_codec.h"
#include "platform/d2xxsim/d2xxsim_client.h"

namespace benchline {

using Bytes = std::vector<uint8_t>;

constexpr double kLineBytesPerSecond = 19200.0 / 11.0;  // 1745.45...
// The host's hello burst; the device echoes one byte.
constexpr uint32_t kHelloBurst = 32;

// The bytes of the frame that carries [channel][payload], escapes included.
inline size_t FrameSize(uint8_t channel, const Bytes& payload) {
    Bytes packet{channel};
    packet.insert(packet.end(), payload.begin(), payload.end());
    qvlib::ByteBuffer frame;
    qvlib::EncodeFrame(packet.data(), static_cast<uint32_t>(packet.size()), frame);
    return frame.size();
}

struct Request {
    int32_t channel = -1;
    Bytes payload;
};

// Every packet the device received since its log was last cleared, in order.
inline std::vector<Request> DeviceLog(d2xxsim::Client& sim, uint32_t location) {
    std::vector<Request> log;
    for (int32_t i = 0; i < sim.request_count(location); ++i) {
        Request r;
        const int32_t length = sim.request_get(location, i, &r.channel, nullptr, 0);
        r.payload.resize(static_cast<size_t>(length));
        sim.request_get(location, i, &r.channel, r.payload.data(), static_cast<uint32_t>(length));
        log.push_back(r);
    }
    return log;
}

// Before the first use of the library: the simulator of the program's own folder as the driver, with
// the listed chips on a line paced at 19200 baud, nothing kept between runs, and no screen needed.
inline void UsePacedSimulator(const char* devices) {
    const std::filesystem::path bin = std::filesystem::canonical("/proc/self/exe").parent_path();
    setenv("QVLIB_D2XX", (bin / "libd2xxsim.so").c_str(), 1);
    setenv("D2XXSIM_DEVICES", devices, 1);
    setenv("D2XXSIM_REALTIME", "1", 1);
    setenv("D2XXSIM_STATE", "", 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
}

// One line of figures: the time taken against the time the line needs for the bytes that crossed it.
inline void Report(const char* what, double seconds, double bytes) {
    const double limit = bytes / kLineBytesPerSecond;
    std::printf("%-12s %8.0f bytes on the wire  %7.3f s  line limit %7.3f s  ratio %.3f\n", what, bytes,
                seconds, limit, seconds / limit);
}

}  // namespace benchline
