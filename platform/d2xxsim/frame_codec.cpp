/*
 * Encodes packets into flagged, escaped frames with a rotating XOR checksum, and decodes the
 * host's byte stream one byte at a time. Frame escapes the checksum as well as the packet, so a
 * flag never appears inside a frame. Decoder tracks whether it is inside a frame and whether the
 * last byte was an escape. On a closing flag it checks the checksum over the whole body except its
 * last byte.
 */
#include "platform/d2xxsim/frame_codec.h"

namespace d2xxsim::frames {
namespace {

constexpr uint8_t kEscape = 0x7D;

bool NeedsEscape(uint8_t b) {
    switch (b) {
        case 0x7D:
        case 0x7E:
        case 0x7F:
        case 0xAA:
        case 0xFF:
            return true;
        default:
            return false;
    }
}

void Put(uint8_t b, std::vector<uint8_t>& out) {
    if (NeedsEscape(b)) {
        out.push_back(kEscape);
        // Clearing bit 5 turns each special byte into an ordinary one, for example 0x7E into 0x5E;
        // Feed sets bit 5 again.
        out.push_back(static_cast<uint8_t>(b & ~0x20));
    } else {
        out.push_back(b);
    }
}

}  // namespace

uint8_t Checksum(const uint8_t* bytes, size_t count) {
    unsigned sum = 1;
    for (size_t i = 0; i < count; ++i) {
        // Rotates left by 3 within eight bits: 0x01 becomes 0x08, and 0x80 becomes 0x04.
        sum = ((sum << 3) | (sum >> 5)) & 0xFF;
        sum ^= bytes[i];
    }
    return static_cast<uint8_t>(sum);
}

std::vector<uint8_t> FrameWithChecksum(const std::vector<uint8_t>& packet, uint8_t checksum) {
    std::vector<uint8_t> out;
    out.reserve(packet.size() * 2 + 4);
    out.push_back(kFlag);
    for (uint8_t b : packet) {
        Put(b, out);
    }
    Put(checksum, out);
    out.push_back(kFlag);
    return out;
}

std::vector<uint8_t> Frame(const std::vector<uint8_t>& packet) {
    return FrameWithChecksum(packet, Checksum(packet.data(), packet.size()));
}

void Decoder::Reset() {
    body_.clear();
    inFrame_ = false;
    escaped_ = false;
}

Decoder::Result Decoder::Feed(uint8_t byte) {
    if (!inFrame_) {
        if (byte == kFlag) {
            inFrame_ = true;
            return Result::Nothing;
        }
        return byte == kHello ? Result::Hello : Result::Nothing;
    }
    switch (byte) {
        case kFlag: {
            if (body_.empty()) {
                return Result::Nothing;  // a run of flags
            }
            const size_t length = body_.size() - 1;
            // A good frame holds at least a channel byte and the checksum, and does not end on a
            // pending escape.
            const bool good = !escaped_ && length > 0 && Checksum(body_.data(), length) == body_.back();
            if (good) {
                body_.pop_back();
                // The swap hands the body over without copying; Reset then clears what body_
                // received.
                packet_.swap(body_);
            }
            Reset();
            return good ? Result::Packet : Result::Nothing;
        }
        // These bytes are always escaped inside frames, so a raw one is noise and is dropped.
        case 0xAA:
        case 0xFF:
            return Result::Nothing;
        case kEscape:
            escaped_ = true;
            return Result::Nothing;
        default:
            body_.push_back(escaped_ ? static_cast<uint8_t>(byte | 0x20) : byte);
            escaped_ = false;
            return Result::Nothing;
    }
}

}  // namespace d2xxsim::frames
