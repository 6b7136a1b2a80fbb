#pragma once

// The device behind a simulated chip, as far as every product shares it: it decodes the host's
// frames byte by byte across writes of any size, echoes each hello burst with one raw 0xAA, sends its
// identification on channel 0 after a hello while not negotiated, acknowledges an exit request (an
// empty packet on 127) with an empty packet on 126 and then waits for a hello again. Packets on the
// other channels go to the product's handler.

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/d2xxsim/frame_codec.h"
#include "platform/d2xxsim/products.h"

namespace d2xxsim {

using Clock = std::chrono::steady_clock;

// Where the device's bytes go: the chip's receive queue.
class HostLine {
  public:
    virtual ~HostLine() = default;
    // Bytes the device starts sending at time at (a delayed reply starts later).
    virtual void ToHost(const std::vector<uint8_t>& bytes, Clock::time_point at) = 0;
    // The device loses contact for forMs once the bytes sent so far have reached the host.
    virtual void LoseContact(uint32_t forMs) = 0;
};

struct LoggedPacket {
    uint8_t channel = 0;
    std::vector<uint8_t> payload;
};

class SimDevice : private DeviceContext {
  public:
    SimDevice(const ProductKind& kind, std::vector<uint8_t>& memory, HostLine& line);
    ~SimDevice() override;
    SimDevice(const SimDevice&) = delete;
    SimDevice& operator=(const SimDevice&) = delete;

    // One byte from the host, arriving at time at. Bytes of one write share a writeId: one hello
    // burst is the hello bytes of one write.
    void Receive(uint8_t byte, uint64_t writeId, Clock::time_point at);
    // The end of a reset: the device starts again, waiting for a hello.
    void Restart();

    // D2XXSIM_FAULT_* bits that concern the device.
    void SetFaults(uint32_t faults) { faults_ = faults; }
    // A fault on the nth reply on the channel (-1: on any channel); false when the kind is not one of
    // the link's or the product's own.
    bool AddReplyFault(int32_t channel, uint32_t nth, int32_t kind, uint32_t delayMs);
    void ClearReplyFaults() { replyFaults_.clear(); }

    // The product's own channels; null when it has none.
    ProductChannels* channels() const { return channels_.get(); }
    bool negotiated() const { return negotiated_; }
    uint32_t hellos() const { return hellos_; }
    uint32_t replies() const { return static_cast<uint32_t>(replies_); }
    std::vector<LoggedPacket>& requests() { return requests_; }
    // True once since the device last changed its memory.
    bool TakeMemoryChanged();

  private:
    void Send(uint8_t channel, const std::vector<uint8_t>& payload) override;
    std::vector<uint8_t>& Memory() override { return memory_; }
    void MemoryChanged() override { memoryChanged_ = true; }
    int32_t NextReplyFault(uint8_t channel) const override;

    void OnHello();
    void OnPacket(const std::vector<uint8_t>& packet);
    void SendFrame(const std::vector<uint8_t>& frame, uint32_t delayMs);

    struct ReplyFault {
        int32_t channel = -1;    // -1: any
        uint32_t remaining = 0;  // replies on the channel to pass before the one hit
        int32_t kind = 0;
        uint32_t delayMs = 0;
    };
    // Takes the fault of a reply now sent on the channel, and counts the reply for the others.
    ReplyFault TakeReplyFault(uint8_t channel);

    const ProductKind& kind_;
    std::vector<uint8_t>& memory_;
    HostLine& line_;
    std::unique_ptr<ProductChannels> channels_;
    frames::Decoder decoder_;
    bool negotiated_ = false;
    uint64_t lastHelloWrite_ = 0;
    bool sawHello_ = false;
    Clock::time_point now_{};
    uint32_t faults_ = 0;
    uint32_t hellos_ = 0;
    uint64_t replies_ = 0;
    std::vector<ReplyFault> replyFaults_;
    std::vector<LoggedPacket> requests_;
    bool memoryChanged_ = false;
};

}  // namespace d2xxsim
