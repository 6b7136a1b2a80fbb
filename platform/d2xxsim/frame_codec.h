#pragma once

// The device's side of the serial line's framing: each packet (a channel byte and its payload) goes
// as 0x7E, the packet bytes and a checksum with 0x7D 0x7E 0x7F 0xAA 0xFF escaped (0x7D, then the byte
// with bit 5 cleared), 0x7E. A raw 0xAA outside frames is a hello.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace d2xxsim::frames {

constexpr uint8_t kFlag = 0x7E;
constexpr uint8_t kHello = 0xAA;

// Starting from 1, each byte rotates the sum left by 3 bits and is XORed into it.
uint8_t Checksum(const uint8_t* bytes, size_t count);

// The frame of [channel][payload...] with the given checksum byte (a test may want a wrong one).
std::vector<uint8_t> FrameWithChecksum(const std::vector<uint8_t>& packet, uint8_t checksum);
// The frame of [channel][payload...] with its right checksum.
std::vector<uint8_t> Frame(const std::vector<uint8_t>& packet);

// Takes the host's bytes one at a time, inside and outside frames.
class Decoder {
  public:
    enum class Result { Nothing, Hello, Packet };

    // A hello is a raw 0xAA outside frames. Packet: packet() holds [channel][payload...] of a frame
    // whose checksum was right and which carried at least the channel. Everything else is dropped:
    // bytes outside frames, 0xAA and 0xFF inside them, frames with a wrong checksum or ending right
    // after an escape (whose closing flag opens nothing).
    Result Feed(uint8_t byte);
    const std::vector<uint8_t>& packet() const { return packet_; }
    void Reset();

  private:
    std::vector<uint8_t> body_;
    std::vector<uint8_t> packet_;
    bool inFrame_ = false;
    bool escaped_ = false;
};

}  // namespace d2xxsim::frames
