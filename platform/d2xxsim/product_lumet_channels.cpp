// The Lumet's own channels: its programming requests on 148, staged and committed at the end request,
// and the dump of its committed program on 149 (layout and wire format in lumet_device.h).

#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/d2xxsim/lumet_device.h"
#include "platform/d2xxsim/products.h"
#include "platform/d2xxsim/simulator.h"

namespace d2xxsim {
namespace {

using namespace lumet;
using Bytes = std::vector<uint8_t>;

constexpr uint8_t kProgramRequest = 148;
constexpr uint8_t kProgramReply = 20;
constexpr uint8_t kDumpRequest = 149;
constexpr uint8_t kFirstDumpReply = 25;

constexpr uint8_t kKindTripPoints = 1;
constexpr uint8_t kKindHysteresis = 2;
constexpr uint8_t kKindTopFirstBlocks = 3;
constexpr uint8_t kKindBottomFirstBlocks = 4;
constexpr uint8_t kKindBlocks = 5;
constexpr uint8_t kKindStartOrEnd = 6;
constexpr uint8_t kKindNoSignal = 7;
constexpr uint8_t kKindTurnOffPoints = 8;
constexpr uint8_t kStart = 255;
constexpr uint8_t kEnd = 64;
constexpr size_t kMaxBlocksARequest = 18;

bool AllBelow(const Bytes& data, size_t count, uint32_t limit) {
    return std::all_of(data.begin(), data.begin() + static_cast<long>(count),
                       [limit](uint8_t b) { return b < limit; });
}

class LumetChannels final : public ProductChannels {
  public:
    void OnPacket(DeviceContext& device, uint8_t channel, const Bytes& request) override {
        Bytes& memory = device.Memory();
        if (memory.size() < kMemorySize) {
            // Memory seeded only in part (or nothing kept yet): the rest reads as zero.
            memory.resize(kMemorySize, 0);
        }
        if (channel == kProgramRequest && !request.empty()) {
            Program(device, request);
        } else if (channel == kDumpRequest && request.empty()) {
            Dump(device, memory);
        }
    }

    void OnRestart(DeviceContext&) override { staging_ = false; }

    // What is being staged, or the committed program when nothing is.
    const Bytes& Staged(const Bytes& memory) const { return staging_ ? staged_ : memory; }

  private:
    void Program(DeviceContext& device, const Bytes& request) {
        const uint8_t kind = request[0];
        const Bytes data(request.begin() + 1, request.end());
        unsigned checksum = kind;
        for (uint8_t b : data) {
            checksum += b;
        }
        const int32_t fault = device.NextReplyFault(kProgramReply);
        const bool accepted = fault != D2XXSIM_LUMET_REFUSED && Valid(kind, data);
        if (accepted) {
            Stage(device, kind, data);
        }
        Bytes reply{kind, static_cast<uint8_t>(accepted ? 1 : 0), static_cast<uint8_t>(checksum & 0xFF)};
        if (fault == D2XXSIM_LUMET_WRONG_KIND) {
            ++reply[0];
        } else if (fault == D2XXSIM_LUMET_BAD_CHECKSUM) {
            ++reply[2];
        }
        device.Send(kProgramReply, reply);
    }

    static bool Valid(uint8_t kind, const Bytes& data) {
        switch (kind) {
            case kKindStartOrEnd:
                return data.size() == 1 && (data[0] == kStart || data[0] == kEnd);
            case kKindBlocks:
                if (data.empty() || data.size() % 3 != 0 || data.size() > 3 * kMaxBlocksARequest) {
                    return false;
                }
                for (size_t i = 0; i < data.size(); i += 3) {
                    if (data[i] >= kBlocks) {
                        return false;
                    }
                }
                return true;
            case kKindTopFirstBlocks:
                return data.size() == kChannels + 1 && AllBelow(data, kChannels, kBlocks) &&
                       data[kChannels] <= kBlocks;
            case kKindBottomFirstBlocks:
                return data.size() == kChannels && AllBelow(data, kChannels, kBlocks);
            case kKindNoSignal:
            case kKindHysteresis:
            case kKindTurnOffPoints:
            case kKindTripPoints:
                return data.size() == kChannels;
            default:
                return false;
        }
    }

    void Stage(DeviceContext& device, uint8_t kind, const Bytes& data) {
        Bytes& memory = device.Memory();
        if (!staging_ || (kind == kKindStartOrEnd && data[0] == kStart)) {
            staged_ = memory;
            staging_ = true;
        }
        const auto put = [this, &data](uint32_t offset) {
            std::copy(data.begin(), data.end(), staged_.begin() + offset);
        };
        switch (kind) {
            case kKindStartOrEnd:
                if (data[0] == kEnd) {
                    memory = staged_;
                    staging_ = false;
                    device.MemoryChanged();
                }
                return;
            case kKindBlocks:
                for (size_t i = 0; i < data.size(); i += 3) {
                    staged_[kTimeCodes + data[i]] = data[i + 1];
                    staged_[kBrightnessCodes + data[i]] = data[i + 2];
                }
                return;
            case kKindTopFirstBlocks:
                put(kTopFirstBlocks);  // and the block count right after
                return;
            case kKindBottomFirstBlocks:
                put(kBottomFirstBlocks);
                return;
            case kKindNoSignal:
                put(kNoSignal);
                return;
            case kKindHysteresis:
                put(kHysteresis);
                return;
            case kKindTurnOffPoints:
                put(kTurnOffPoints);
                return;
            case kKindTripPoints:
                put(kTripPoints);
                return;
            default:
                return;
        }
    }

    static void Dump(DeviceContext& device, const Bytes& memory) {
        const struct {
            uint32_t offset;
            uint32_t length;
        } parts[] = {
            {kTimeCodes, kBlocks},       {kTopFirstBlocks, kChannels + 1}, {kBottomFirstBlocks, kChannels},
            {kBrightnessCodes, kBlocks}, {kHysteresis, kChannels},         {kNoSignal, kChannels},
            {kTurnOffPoints, kChannels},
        };
        uint8_t channel = kFirstDumpReply;
        for (const auto& part : parts) {
            const auto first = memory.begin() + part.offset;
            device.Send(channel++, Bytes(first, first + part.length));
        }
    }

    Bytes staged_;
    bool staging_ = false;
};

const ChannelsRegistration registration{"lumet", [] { return std::make_unique<LumetChannels>(); }};

}  // namespace
}  // namespace d2xxsim

D2XXSIM_API int32_t d2xxsim_lumet_staged(uint32_t locationId, uint32_t offset, uint8_t* out,
                                         uint32_t length) {
    d2xxsim::Simulator& sim = d2xxsim::Simulator::Get();
    std::lock_guard<std::mutex> lock(sim.mutex());
    sim.Advance();
    d2xxsim::SimChip* chip = sim.Chip(locationId);
    const auto* lumet = chip ? dynamic_cast<const d2xxsim::LumetChannels*>(chip->channels()) : nullptr;
    if (!lumet || (!out && length > 0)) {
        return -1;
    }
    return d2xxsim::CopyBytes(lumet->Staged(chip->memory()), offset, out, length);
}
