#pragma once

// The wire format of one packet on the serial line: a frame opened and closed by 0x7E, with the
// channel, payload and checksum escaped, and the raw hello byte that travels outside frames.

#include <cstdint>

#include "library/base/byte_buffer.h"

namespace qvlib {

constexpr uint8_t kFrameFlag = 0x7E;
constexpr uint8_t kFrameEscape = 0x7D;
constexpr uint8_t kHelloByte = 0xAA;

// True for the bytes that are never sent raw inside a frame.
constexpr bool IsEscaped(uint8_t b) {
    return b == 0x7D || b == 0x7E || b == 0x7F || b == 0xAA || b == 0xFF;
}

// Rotate-left-by-3 and XOR over the unescaped packet bytes, starting from 1.
uint8_t FrameChecksum(const uint8_t* bytes, uint32_t count);

// Empties out and writes the complete frame of the given packet bytes (at least one) into it.
void EncodeFrame(const uint8_t* packetBytes, uint32_t count, ByteBuffer& out);

// One packet: a channel byte and its payload.
struct Packet {
    uint8_t channel = 0;
    ByteBuffer payload;

    // [channel][payload...]
    ByteBuffer ToBytes() const;
    // False for an empty body; otherwise the first byte is the channel and the rest the payload.
    static bool FromFrameBody(const ByteBuffer& body, Packet& packet);
};

// Receives one frame byte by byte. Once complete, body() holds exactly the packet bytes until Reset.
class FrameDecoder {
  public:
    // The most bytes a frame may hold between its flags. No product sends a packet a tenth as long
    // even with every byte escaped; a longer frame is dropped, so a line that never sends the closing
    // flag cannot grow it without end, and the decoder waits for the next flag.
    static constexpr uint32_t kLongestFrame = 4096;

    void Feed(uint8_t byte);
    void Reset();
    bool IsComplete() const { return complete_; }
    bool IsInFrame() const { return inFrame_; }
    const ByteBuffer& body() const { return body_; }

  private:
    ByteBuffer body_;
    uint32_t frameBytes_ = 0;  // bytes received inside the frame, dropped and escape bytes included
    bool inFrame_ = false;
    bool complete_ = false;
    bool escapePending_ = false;
};

}  // namespace qvlib
