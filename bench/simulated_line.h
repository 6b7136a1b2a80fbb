#pragma once

// What the benchmarks over the simulated line count with: the line's limit at 19200 baud, 11 bits a
// byte, the size of a frame on the wire, the link's greetings, and one line of figures.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "library/link/frame_codec.h"
#include "platform/d2xxsim/d2xxsim_control.h"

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

// The bytes of the link's greetings between two readings of the line's counters: each hello burst
// with the device's one-byte echo, and each identification the device sent (its replies less the
// otherReplies counted apart).
inline double GreetingBytes(const d2xxsim_line& before, const d2xxsim_line& after, uint32_t otherReplies,
                            const Bytes& identification) {
    const uint32_t identifications = (after.replies - before.replies) - otherReplies;
    return (after.hellos - before.hellos) * (kHelloBurst + 1.0) +
           identifications * static_cast<double>(FrameSize(0, identification));
}

// One line of figures: the time taken against the time the line needs for the bytes that crossed it.
inline void Report(const char* what, double seconds, double bytes) {
    const double limit = bytes / kLineBytesPerSecond;
    std::printf("%-12s %8.0f bytes on the wire  %7.3f s  line limit %7.3f s  ratio %.3f\n", what, bytes,
                seconds, limit, seconds / limit);
}

}  // namespace benchline
