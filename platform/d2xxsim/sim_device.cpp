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
    now_ = at;
    switch (decoder_.Feed(byte)) {
        case frames::Decoder::Result::Packet:
            OnPacket(decoder_.packet());
            break;
        case frames::Decoder::Result::Hello:
            // The first hello byte of a write answers for the whole burst.
            if (!sawHello_ || writeId != lastHelloWrite_) {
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
    decoder_.Reset();
    negotiated_ = false;
    sawHello_ = false;
    if (channels_) {
        channels_->OnRestart(*this);
    }
}

bool SimDevice::AddReplyFault(uint32_t nth, int32_t kind, uint32_t delayMs) {
    if (nth == 0 || kind < D2XXSIM_REPLY_DROP || kind > D2XXSIM_REPLY_CORRUPT) {
        return false;
    }
    replyFaults_.push_back({replies_ + nth, kind, delayMs});
    return true;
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
    requests_.push_back({channel, payload});

    switch (channel) {
        case kExitChannel:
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
    std::vector<uint8_t> bytes(1 + payload.size());
    bytes[0] = channel;
    std::copy(payload.begin(), payload.end(), bytes.begin() + 1);
    const uint8_t checksum = frames::Checksum(bytes.data(), bytes.size());

    const uint64_t reply = ++replies_;
    int32_t fault = 0;
    uint32_t delayMs = 0;
    auto it = std::find_if(replyFaults_.begin(), replyFaults_.end(),
                           [reply](const ReplyFault& f) { return f.reply == reply; });
    if (it != replyFaults_.end()) {
        fault = it->kind;
        delayMs = it->delayMs;
    }
    replyFaults_.erase(std::remove_if(replyFaults_.begin(), replyFaults_.end(),
                                      [reply](const ReplyFault& f) { return f.reply <= reply; }),
                       replyFaults_.end());

    switch (fault) {
        case D2XXSIM_REPLY_DROP:
            return;
        case D2XXSIM_REPLY_CORRUPT:
            SendFrame(frames::FrameWithChecksum(bytes, static_cast<uint8_t>(checksum ^ 0x55)), 0);
            return;
        case D2XXSIM_REPLY_DUPLICATE:
            SendFrame(frames::FrameWithChecksum(bytes, checksum), 0);
            SendFrame(frames::FrameWithChecksum(bytes, checksum), 0);
            return;
        case D2XXSIM_REPLY_DELAY:
            SendFrame(frames::FrameWithChecksum(bytes, checksum), delayMs);
            return;
        default:
            SendFrame(frames::FrameWithChecksum(bytes, checksum), 0);
    }
}

void SimDevice::SendFrame(const std::vector<uint8_t>& frame, uint32_t delayMs) {
    line_.ToHost(frame, now_ + std::chrono::milliseconds(delayMs));
}

}  // namespace d2xxsim
