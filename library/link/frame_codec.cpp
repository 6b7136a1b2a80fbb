/*
 * Turns packet bytes into a frame between two 0x7E flags, and reads frames back one byte at a
 * time. EncodeFrame escapes each packet byte, then escapes a one-byte rotate-XOR checksum of the
 * unescaped bytes. FrameDecoder strips escapes and filler between flags. On the closing flag it
 * accepts the body only if its last byte matches the checksum of the bytes before it. The shown
 * callers stop feeding once IsComplete is true, read body(), and call Reset before the next byte.
 */
#include "library/link/frame_codec.h"

namespace qvlib {
namespace {

void PushEscaped(uint8_t b, ByteBuffer& out) {
    if (IsEscaped(b)) {
        out.Push(kFrameEscape);
        // Every escaped byte has bit 5 set, so clearing it (0x7E becomes 0x5E) gives a byte
        // outside the escaped set; the decoder's OR with 0x20 restores it.
        out.Push(b & 0xDF);
    } else {
        out.Push(b);
    }
}

}  // namespace

uint8_t FrameChecksum(const uint8_t* bytes, uint32_t count) {
    uint8_t c = 1;
    for (uint32_t i = 0; i < count; ++i) {
        // Example: starting from 1, byte 0x00 gives 0x08 and byte 0x01 gives 0x09.
        c = static_cast<uint8_t>((c << 3) | (c >> 5)) ^ bytes[i];
    }
    return c;
}

void EncodeFrame(const uint8_t* packetBytes, uint32_t count, ByteBuffer& out) {
    out.Clear();
    out.Push(kFrameFlag);
    for (uint32_t i = 0; i < count; ++i) {
        PushEscaped(packetBytes[i], out);
    }
    PushEscaped(FrameChecksum(packetBytes, count), out);
    out.Push(kFrameFlag);
}

ByteBuffer Packet::ToBytes() const {
    ByteBuffer bytes;
    bytes.Push(channel);
    bytes.Append(payload);
    return bytes;
}

bool Packet::FromFrameBody(const ByteBuffer& body, Packet& packet) {
    if (body.empty()) {
        return false;
    }
    packet.channel = body[0];
    packet.payload.Clear();
    packet.payload.Append(body.data() + 1, body.size() - 1);
    return true;
}

void FrameDecoder::Feed(uint8_t byte) {
    if (byte == kFrameFlag) {
        if (!inFrame_) {
            inFrame_ = true;
        } else if (!body_.empty()) {
            const uint32_t n = body_.size();
            // A frame that ends on a lone escape is rejected. A flag arriving before any body byte
            // keeps the frame open, so back-to-back flags act as one opening.
            if (!escapePending_ && FrameChecksum(body_.data(), n - 1) == body_[n - 1]) {
                complete_ = true;
                body_.Resize(n - 1);
            } else {
                // A bad frame is dropped and this flag does not open the next one.
                Reset();
            }
        }
        return;
    }
    if (!inFrame_) {
        return;
    }
    // Counted before filler and escapes are dropped, so a long run of 0xFF also reaches the limit;
    // after Reset the decoder ignores bytes until the next flag.
    if (++frameBytes_ > kLongestFrame) {
        Reset();
        return;
    }
    if (byte == 0xFF || byte == kHelloByte) {
        return;
    }
    if (byte == kFrameEscape) {
        escapePending_ = true;
        return;
    }
    body_.Push(escapePending_ ? static_cast<uint8_t>(byte | 0x20) : byte);
    escapePending_ = false;
}

void FrameDecoder::Reset() {
    body_.Clear();
    frameBytes_ = 0;
    inFrame_ = false;
    complete_ = false;
    escapePending_ = false;
}

}  // namespace qvlib
