// The Wyndle's own channels: two programs of PWM samples and the receiver number, kept in the device
// memory (layout in wyndle_device.h), and the Wyndle's own reply faults.

#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/d2xxsim/products.h"
#include "platform/d2xxsim/simulator.h"
#include "platform/d2xxsim/wyndle_device.h"

namespace d2xxsim {
namespace {

using namespace wyndle;
using Bytes = std::vector<uint8_t>;

constexpr uint8_t kLengthRequest = 178;
constexpr uint8_t kReadRequest = 179;
constexpr uint8_t kBeginWriteRequest = 180;
constexpr uint8_t kWriteRequest = 181;
constexpr uint8_t kEndWriteRequest = 182;
constexpr uint8_t kReadSettingsRequest = 183;
constexpr uint8_t kWriteSettingsRequest = 184;
constexpr uint8_t kReplyOffset = 128;
constexpr uint32_t kMaxBlock = 128;

uint16_t Read16(const Bytes& bytes, size_t at) {
    return static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

void Write16(Bytes& bytes, size_t at, uint32_t value) {
    bytes[at] = static_cast<uint8_t>(value & 0xFF);
    bytes[at + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

// What a factory-fresh controller holds, so that there is something to download: program 1 fades up
// and down over 5 seconds, program 2 blinks three times in 3 seconds; receiver number 0.
void FactoryPrograms(Bytes& memory) {
    memory.assign(kMemorySize, 0);
    Bytes fade;
    for (int i = 0; i < 125; ++i) {
        fade.push_back(static_cast<uint8_t>(i * 255 / 124));
    }
    for (int i = 124; i >= 0; --i) {
        fade.push_back(static_cast<uint8_t>(i * 255 / 124));
    }
    Bytes blink;
    for (int i = 0; i < 150; ++i) {
        blink.push_back((i / 25) % 2 == 0 ? 255 : 0);
    }
    const Bytes* programs[2] = {&fade, &blink};
    for (int p = 0; p < 2; ++p) {
        Write16(memory, LengthOffset(p), static_cast<uint32_t>(programs[p]->size()));
        std::copy(programs[p]->begin(), programs[p]->end(), memory.begin() + SamplesOffset(p));
    }
}

class WyndleChannels final : public ProductChannels {
  public:
    void OnPacket(DeviceContext& device, uint8_t channel, const Bytes& request) override {
        Bytes& memory = device.Memory();
        if (memory.empty()) {
            FactoryPrograms(memory);
            device.MemoryChanged();
        } else if (memory.size() < kMemorySize) {
            // Memory seeded only in part: the rest reads as zero.
            memory.resize(kMemorySize, 0);
        }
        switch (channel) {
            case kLengthRequest:
                if (IsProgram(request, 1)) {
                    const uint8_t prog = request[0];
                    Reply(device, channel,
                          {prog, memory[LengthOffset(prog)], memory[LengthOffset(prog) + 1]});
                }
                return;
            case kReadRequest:
                if (IsProgram(request, 4)) {
                    const uint8_t prog = request[0];
                    const uint32_t offset = Read16(request, 1);
                    const uint32_t length = Read16(memory, LengthOffset(prog));
                    const uint32_t wanted = std::min<uint32_t>(request[3], kMaxBlock);
                    const uint32_t count = offset < length ? std::min(wanted, length - offset) : 0;
                    Bytes reply{prog, request[1], request[2]};
                    const auto first = memory.begin() + SamplesOffset(prog) + offset;
                    reply.insert(reply.end(), first, first + count);
                    Reply(device, channel, reply);
                }
                return;
            case kBeginWriteRequest:
                if (IsProgram(request, 3)) {
                    Write16(memory, LengthOffset(request[0]), Read16(request, 1));
                    device.MemoryChanged();
                    Reply(device, channel, {});
                }
                return;
            case kWriteRequest:
                if (IsProgram(request, 3)) {
                    const uint8_t prog = request[0];
                    const uint32_t offset = Read16(request, 1);
                    const uint32_t length = Read16(memory, LengthOffset(prog));
                    for (size_t i = 3; i < request.size() && offset + (i - 3) < length; ++i) {
                        memory[SamplesOffset(prog) + offset + (i - 3)] = request[i];
                    }
                    device.MemoryChanged();
                    Reply(device, channel, {});
                }
                return;
            case kEndWriteRequest:
                if (IsProgram(request, 1)) {
                    Reply(device, channel, {});
                }
                return;
            case kReadSettingsRequest:
                Reply(device, channel, {memory[kReceiverOffset]});
                return;
            case kWriteSettingsRequest:
                if (!request.empty()) {
                    memory[kReceiverOffset] = request[0];
                    device.MemoryChanged();
                    Reply(device, channel, {});
                }
                return;
            default:
                return;
        }
    }

  private:
    static bool IsProgram(const Bytes& request, size_t minimumSize) {
        return request.size() >= minimumSize && request[0] <= 1;
    }

    // Sends the reply to a request, with the Wyndle's own fault when a test set one for it.
    static void Reply(DeviceContext& device, uint8_t requestChannel, Bytes payload) {
        const uint8_t channel = static_cast<uint8_t>(requestChannel - kReplyOffset);
        switch (device.NextReplyFault(channel)) {
            case D2XXSIM_WYNDLE_REPLY_WRONG_PROGRAM:
                if (!payload.empty()) {
                    payload[0] ^= 1;
                }
                break;
            case D2XXSIM_WYNDLE_REPLY_WRONG_OFFSET:
                if (payload.size() >= 3) {
                    Write16(payload, 1, Read16(payload, 1) + 1u);
                }
                break;
            default:
                break;
        }
        device.Send(channel, payload);
    }
};

const ChannelsRegistration registration{"wyndle", [] { return std::make_unique<WyndleChannels>(); }};

}  // namespace
}  // namespace d2xxsim

D2XXSIM_API int32_t d2xxsim_wyndle_fault(uint32_t locationId, int32_t replyChannel, uint32_t nth,
                                         int32_t kind) {
    static const int32_t kKinds[] = {D2XXSIM_WYNDLE_REPLY_WRONG_PROGRAM,
                                     D2XXSIM_WYNDLE_REPLY_WRONG_OFFSET,
                                     D2XXSIM_REPLY_SHORT,
                                     D2XXSIM_REPLY_LONG,
                                     D2XXSIM_REPLY_DROP,
                                     D2XXSIM_REPLY_DUPLICATE};
    d2xxsim::Simulator& sim = d2xxsim::Simulator::Get();
    std::lock_guard<std::mutex> lock(sim.mutex());
    sim.Advance();
    d2xxsim::SimChip* chip = sim.Chip(locationId);
    if (!chip || chip->kind().name != "wyndle") {
        return 0;
    }
    if (replyChannel == 0) {
        chip->ClearReplyFaults();
        return 1;
    }
    if (replyChannel < 50 || replyChannel > 56 || kind < D2XXSIM_WYNDLE_WRONG_PROGRAM ||
        kind > D2XXSIM_WYNDLE_DUPLICATE) {
        return 0;
    }
    return chip->AddReplyFault(replyChannel, nth, kKinds[kind - 1], 0) ? 1 : 0;
}
