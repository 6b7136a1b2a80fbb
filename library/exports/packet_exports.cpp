// The packet family of exports over the library's packet link.

#include <cstring>

#include "library/exports/export.h"
#include "library/exports/library_state.h"
#include "library/exports/qvlib_api.h"

// Only the low byte is kept, so channel 257 becomes 1 and -1 becomes 255.
QV_EXPORT int32_t SendPacket(int32_t channel, const uint8_t* payload, int32_t length) {
    qvlib::Packet packet;
    packet.channel = static_cast<uint8_t>(channel & 0xFF);
    // A null payload, or a length of zero or less, queues a packet with an empty payload.
    if (payload && length > 0) {
        packet.payload.Append(payload, static_cast<uint32_t>(length));
    }
    qvlib::State().packetLink.QueuePacket(packet);
    return qvlib::kTrue;
}

QV_EXPORT int32_t SendQueue(int32_t* failed) {
    bool writeFailed = false;
    // The write-failure flag comes back through failed and the flush's own result through the
    // return value, both as -1 or 0.
    const bool wrote = qvlib::State().packetLink.FlushQueue(writeFailed);
    if (failed) {
        *failed = qvlib::BoundaryBool(writeFailed);
    }
    return qvlib::BoundaryBool(wrote);
}

QV_EXPORT int32_t ReceivePacket(int32_t* channel, int32_t* length) {
    qvlib::Packet packet;
    if (!qvlib::State().packetLink.Receive(packet)) {
        return qvlib::kFalse;
    }
    // Kept until the next successful receive so that ReceivePacketData can copy it; a failed
    // receive leaves the previous payload in place.
    qvlib::State().receivedPayload = packet.payload;
    if (channel) {
        *channel = packet.channel;
    }
    if (length) {
        *length = static_cast<int32_t>(packet.payload.size());
    }
    return qvlib::kTrue;
}

QV_EXPORT int32_t ReceivePacketData(uint8_t* buffer) {
    const qvlib::ByteBuffer& payload = qvlib::State().receivedPayload;
    if (!buffer || payload.empty()) {
        return 0;
    }
    // Copies the whole payload, whose size ReceivePacket reported through length; the payload is
    // not cleared, so repeated calls copy it again.
    std::memcpy(buffer, payload.data(), payload.size());
    return static_cast<int32_t>(payload.size());
}

QV_EXPORT int32_t SendHello(int32_t writeTimeoutMs) {
    qvlib::PacketLink& link = qvlib::State().packetLink;
    link.ClearHello();
    return qvlib::BoundaryBool(link.SendHello(static_cast<uint32_t>(writeTimeoutMs)));
}

QV_EXPORT int32_t ReceivedHello() {
    return qvlib::State().packetLink.HelloReceived() ? 1 : 0;
}

QV_EXPORT void ResetDevice() {
    qvlib::State().packetLink.Reset();
}
