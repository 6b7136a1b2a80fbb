/*
 * Carries packets over the device by polling. QueuePacket frames packets into transmitQueue_, and
 * FlushQueue writes slices of that queue. Receive flushes, reads into received_, and lets Route
 * feed the FrameDecoder until one frame completes, keeping any later bytes for the next call.
 * Outside a frame, only the flag and the hello byte matter. timeouts_ records which time-out pair
 * the device holds, so SetTimeouts is called only when Receive and SendHello alternate; Reset
 * clears it so the next call sets them again.
 */
#include "library/link/packet_link.h"

namespace qvlib {

PacketLink::PacketLink(d2xx::Handle handle) {
    device_.SetUpLine(handle);
}

bool PacketLink::QueuePacket(const Packet& packet) {
    const ByteBuffer bytes = packet.ToBytes();
    ByteBuffer frame;
    EncodeFrame(bytes.data(), bytes.size(), frame);
    transmitQueue_.Append(frame);
    return true;
}

bool PacketLink::FlushQueue(bool& failed) {
    failed = false;
    if (transmitQueue_.empty()) {
        return false;
    }
    // Example: 100 queued bytes go out as 64, then 36 on the next call.
    const uint32_t n = transmitQueue_.size() < kWriteSlice ? transmitQueue_.size() : kWriteSlice;
    uint32_t written = 0;
    if (device_.Write(transmitQueue_.data(), n, written)) {
        // A driver that claims more than it was given cannot take bytes that were not offered.
        transmitQueue_.EraseFront(written < n ? written : n);
    } else {
        failed = true;
    }
    return true;
}

uint32_t PacketLink::Route() {
    uint32_t used = 0;
    // Stopping at completion leaves the bytes after the frame in received_ for the next Receive.
    while (used < receivedCount_ && !decoder_.IsComplete()) {
        const uint8_t byte = received_[used++];
        if (decoder_.IsInFrame() || byte == kFrameFlag) {
            decoder_.Feed(byte);
        } else if (byte == kHelloByte) {
            helloReceived_ = true;
        }
    }
    return used;
}

bool PacketLink::Receive(Packet& packet) {
    if (timeouts_ != Timeouts::kReceive) {
        if (!device_.SetTimeouts(1, 250)) {
            return false;
        }
        timeouts_ = Timeouts::kReceive;
    }
    bool failed = false;
    // A failed write does not stop the read that follows.
    FlushQueue(failed);

    received_.Resize(receivedCount_ + kReadChunk);
    uint32_t read = 0;
    // The limit is checked before each read, so a call can end up to one chunk past kReadLimit.
    // Reading also stops on a failed or empty read.
    while (receivedCount_ < kReadLimit && device_.Read(received_.data() + receivedCount_, kReadChunk, read) &&
           read > 0) {
        // Never count more than the room offered, whatever the driver reports.
        receivedCount_ += read < kReadChunk ? read : kReadChunk;
        received_.Resize(receivedCount_ + kReadChunk);
        FlushQueue(failed);
    }

    const uint32_t used = Route();
    // After the erase, received_ is still kReadChunk bytes longer than receivedCount_.
    received_.EraseFront(used);
    receivedCount_ -= used;

    if (!decoder_.IsComplete()) {
        return false;
    }
    const bool formed = Packet::FromFrameBody(decoder_.body(), packet);
    // The decoder is reset even when the body forms no packet, so routing resumes on the next
    // call.
    decoder_.Reset();
    return formed;
}

bool PacketLink::SendHello(uint32_t writeTimeoutMs) {
    if (timeouts_ != Timeouts::kHello || helloWriteTimeoutMs_ != writeTimeoutMs) {
        if (!device_.SetTimeouts(0, writeTimeoutMs)) {
            return false;
        }
        timeouts_ = Timeouts::kHello;
        helloWriteTimeoutMs_ = writeTimeoutMs;
    }
    uint8_t burst[kHelloBurst];
    for (uint8_t& b : burst) {
        b = kHelloByte;
    }
    uint32_t written = 0;
    return device_.Write(burst, kHelloBurst, written);
}

void PacketLink::Reset() {
    // Setting kNone makes the next Receive or SendHello set its time-outs again; the decoder and
    // the queue are left as they are.
    timeouts_ = Timeouts::kNone;
    received_.Clear();
    receivedCount_ = 0;
    helloReceived_ = false;
    device_.PulseReset();
}

}  // namespace qvlib
