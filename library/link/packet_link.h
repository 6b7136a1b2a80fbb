#pragma once

// The polled packet link over the open device: a queue of outgoing frames written in slices of at
// most 64 bytes, received bytes routed through the frame decoder one packet at a time, the hello
// burst and its echo, and the device's reset pulse. Nothing happens between calls.

#include <cstdint>

#include "library/base/byte_buffer.h"
#include "library/device/device_access.h"
#include "library/link/frame_codec.h"

namespace qvlib {

class PacketLink {
  public:
    // The most bytes one flush writes, and the room kept for each read.
    static constexpr uint32_t kWriteSlice = 64;
    static constexpr uint32_t kReadChunk = 1024;
    static constexpr uint32_t kHelloBurst = 32;
    // Reading stops once this many bytes wait to be routed: the longest frame with its flags. So a
    // call never reads on for as long as a device keeps sending.
    static constexpr uint32_t kReadLimit = FrameDecoder::kLongestFrame + 2;

    // A link without a device.
    PacketLink() = default;
    // A link on a newly opened handle; sets its line up.
    explicit PacketLink(d2xx::Handle handle);

    bool HasDevice() const { return device_.IsOpen(); }

    // Appends the packet's frame to the transmit queue. Always true.
    bool QueuePacket(const Packet& packet);
    // Writes up to 64 queued bytes. False (failed false) when the queue is empty; otherwise true, with
    // failed telling whether the write failed. Only the bytes the driver took leave the queue.
    bool FlushQueue(bool& failed);
    // Pushes the queue, reads what is pending (up to kReadLimit bytes waiting) and takes at most one
    // packet from it. Bytes after that packet stay for the next call.
    bool Receive(Packet& packet);
    // Writes the 32-byte hello burst, raw, with the given write time-out.
    bool SendHello(uint32_t writeTimeoutMs);
    void ClearHello() { helloReceived_ = false; }
    bool HelloReceived() const { return helloReceived_; }
    // Forgets received bytes and the hello flag and pulses the reset line (350 ms). Queued frames and
    // a frame half received stay.
    void Reset();

    uint32_t QueuedBytes() const { return transmitQueue_.size(); }

  private:
    // Which pair of time-outs the device was given last. The hello pair is told apart from the
    // receive pair by kind, not by its write time-out, so a hello time-out of 0 is not mistaken for
    // the receive pair.
    enum class Timeouts { kNone, kReceive, kHello };

    // Feeds received bytes to the decoder until it completes; returns how many were used.
    uint32_t Route();

    DeviceHandle device_;
    ByteBuffer received_;
    uint32_t receivedCount_ = 0;
    ByteBuffer transmitQueue_;
    FrameDecoder decoder_;
    bool helloReceived_ = false;
    Timeouts timeouts_ = Timeouts::kNone;
    uint32_t helloWriteTimeoutMs_ = 0;
};

}  // namespace qvlib
