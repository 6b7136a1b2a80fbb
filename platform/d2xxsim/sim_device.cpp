/*
 * Carries each host byte through the frame decoder and acts on the result: a hello gets the echo
 * and, while not negotiated, the identification; a packet is logged and then handled here when it
 * is on channel 127 or 0 or 1, or passed to the product's channels. Every reply, the shared ones
 * and the product's, goes through Send, which consumes the reply fault due on its channel and may
 * drop, shorten, lengthen, corrupt, delay or duplicate the frame, or follow it with a contact
 * loss. Replies are stamped with now_, the arrival time of the byte being handled, so Receive must
 * set it before dispatching. Restart clears the decoder and negotiation so the next hello starts
 * over.
 */
#include "platform/d2xxsim/sim_device.h"

#include <algorithm>

#include "platform/d2xxsim/d2xxsim_control.h"

namespace d2xxsim {
namespace {

constexpr uint8_t kIdentificationChannel = 0;
constexpr uint8_t kHousekeepingChannel = 1;
constexpr uint8_t kAcknowledgeChannel = 126;
constexpr uint8_t kExitChannel = 127;

}  // namespace

SimDevice::SimDevice(const ProductKind& kind, std::vector<uint8_t>& memory, HostLine& line)
    : kind_(kind), memory_(memory), line_(line), channels_(MakeProductChannels(kind.name)) {}

SimDevice::~SimDevice() = default;

void SimDevice::Receive(uint8_t byte, uint64_t writeId, Clock::time_point at) {
    // Send and SendFrame time replies from now_, so it has to be the arrival time of this byte
    // before any handler runs.
    now_ = at;
    switch (decoder_.Feed(byte)) {
        case frames::Decoder::Result::Packet:
            OnPacket(decoder_.packet());
            break;
        case frames::Decoder::Result::Hello:
            // The first hello byte of a write answers for the whole burst.
            if (!sawHello_ || writeId != lastHelloWrite_) {
                // sawHello_ is cleared by Restart, so a hello after a reset is answered even when
                // it shares its writeId with the burst answered before.
                sawHello_ = true;
                lastHelloWrite_ = writeId;
                OnHello();
            }
            break;
        case frames::Decoder::Result::Nothing:
            break;
    }
}

void SimDevice::Restart() {
    // Dropping the decoder state keeps bytes from before the reset from joining a frame after it.
    decoder_.Reset();
    negotiated_ = false;
    sawHello_ = false;
    if (channels_) {
        channels_->OnRestart(*this);
    }
}

bool SimDevice::AddReplyFault(int32_t channel, uint32_t nth, int32_t kind, uint32_t delayMs) {
    const bool linkKind = kind >= D2XXSIM_REPLY_DROP && kind <= D2XXSIM_REPLY_LOSE_CONTACT;
    const bool productKind =
        kind >= D2XXSIM_REPLY_PRODUCT && kind < D2XXSIM_REPLY_PRODUCT + kind_.ownReplyFaults;
    if (nth == 0 || channel < -1 || channel > 255 || !(linkKind || productKind)) {
        return false;
    }
    // nth counts from 1 and is stored as replies still to pass: nth 1 hits the very next reply on
    // the channel, nth 3 lets two go by first.
    replyFaults_.push_back({channel, nth - 1, kind, delayMs});
    return true;
}

// Only looks: the first fault in insertion order that is due on this channel (remaining 0), or 0
// when none is.
int32_t SimDevice::NextReplyFault(uint8_t channel) const {
    for (const ReplyFault& f : replyFaults_) {
        if ((f.channel == -1 || f.channel == channel) && f.remaining == 0) {
            return f.kind;
        }
    }
    return 0;
}

SimDevice::ReplyFault SimDevice::TakeReplyFault(uint8_t channel) {
    ReplyFault hit;
    // Every fault that matches the channel counts this reply; when several are due at once, only
    // the first in insertion order is returned, and the others due are erased with it.
    for (auto it = replyFaults_.begin(); it != replyFaults_.end();) {
        if (it->channel != -1 && it->channel != channel) {
            ++it;
        } else if (it->remaining > 0) {
            --it->remaining;
            ++it;
        } else {
            if (hit.kind == 0) {
                hit = *it;
            }
            it = replyFaults_.erase(it);
        }
    }
    return hit;
}

bool SimDevice::TakeMemoryChanged() {
    const bool changed = memoryChanged_;
    memoryChanged_ = false;
    return changed;
}

void SimDevice::OnHello() {
    ++hellos_;
    if (!(faults_ & D2XXSIM_FAULT_NO_ECHO)) {
        line_.ToHost({frames::kHello}, now_);
    }
    if (!negotiated_ && !(faults_ & D2XXSIM_FAULT_NO_IDENTIFICATION)) {
        const uint8_t* id = kind_.identification;
        // The fifth byte is the low 8 bits of the sum of the four id bytes: 01 02 03 04 gives
        // 0x0A, and 0x09 under the bad-checksum fault.
        int sum = id[0] + id[1] + id[2] + id[3];
        if (faults_ & D2XXSIM_FAULT_BAD_ID_CHECKSUM) {
            sum -= 1;
        }
        Send(kIdentificationChannel, {id[0], id[1], id[2], id[3], static_cast<uint8_t>(sum)});
        negotiated_ = true;
    }
}

void SimDevice::OnPacket(const std::vector<uint8_t>& packet) {
    const uint8_t channel = packet[0];
    const std::vector<uint8_t> payload(packet.begin() + 1, packet.end());
    // Every packet is logged before dispatch, including exit requests and those on channels 0 and
    // 1.
    requests_.push_back({channel, payload});

    switch (channel) {
        case kExitChannel:
            // An exit with a payload is logged but gets no acknowledgement and leaves the device
            // negotiated.
            if (payload.empty()) {
                Send(kAcknowledgeChannel, {});
                negotiated_ = false;
            }
            return;
        case kIdentificationChannel:
        case kHousekeepingChannel:
            return;
        default:
            if (channels_) {
                channels_->OnPacket(*this, channel, payload);
            }
    }
}

void SimDevice::Send(uint8_t channel, const std::vector<uint8_t>& payload) {
    ++replies_;
    // The fault is taken before framing so that it can alter the packet that gets framed; a
    // dropped reply still counts in replies_.
    const ReplyFault fault = TakeReplyFault(channel);
    std::vector<uint8_t> packet(1 + payload.size());
    packet[0] = channel;
    std::copy(payload.begin(), payload.end(), packet.begin() + 1);
    switch (fault.kind) {
        case D2XXSIM_REPLY_DROP:
            return;
        case D2XXSIM_REPLY_SHORT:
            // The channel byte is never removed.
            if (packet.size() > 1) {
                packet.pop_back();
            }
            break;
        case D2XXSIM_REPLY_LONG:
            packet.push_back(0x5A);
            break;
        default:
            break;
    }
    // The checksum covers the packet as altered, so a LONG reply still checks and only its length
    // is wrong; CORRUPT flips bits of the checksum itself.
    uint8_t checksum = frames::Checksum(packet.data(), packet.size());
    if (fault.kind == D2XXSIM_REPLY_CORRUPT) {
        checksum ^= 0x55;
    }
    const std::vector<uint8_t> frame = frames::FrameWithChecksum(packet, checksum);
    SendFrame(frame, fault.kind == D2XXSIM_REPLY_DELAY ? fault.delayMs : 0);
    if (fault.kind == D2XXSIM_REPLY_DUPLICATE) {
        SendFrame(frame, 0);
    } else if (fault.kind == D2XXSIM_REPLY_LOSE_CONTACT) {
        // The reply goes out first and the loss follows it; delayMs is the time away here, not a
        // delay of the reply.
        line_.LoseContact(fault.delayMs);
    }
}

void SimDevice::SendFrame(const std::vector<uint8_t>& frame, uint32_t delayMs) {
    line_.ToHost(frame, now_ + std::chrono::milliseconds(delayMs));
}

}  // namespace d2xxsim
