// The simulated device's own framing, held to the same byte vectors as the library's.

#include "platform/d2xxsim/frame_codec.h"

#include <gtest/gtest.h>

#include <random>

#include "tools/testsupport/frame_vectors.h"

namespace {

using Bytes = std::vector<uint8_t>;
using d2xxsim::frames::Decoder;

// hellos counts every Hello result of the decoder, not one per write burst as the device answers.
struct Received {
    std::vector<Bytes> packets;
    int hellos = 0;
};

// A fresh decoder per stream keeps state from leaking between cases.
Received Decode(const Bytes& stream) {
    Decoder decoder;
    Received r;
    for (uint8_t b : stream) {
        switch (decoder.Feed(b)) {
            case Decoder::Result::Packet:
                r.packets.push_back(decoder.packet());
                break;
            case Decoder::Result::Hello:
                ++r.hellos;
                break;
            case Decoder::Result::Nothing:
                break;
        }
    }
    return r;
}

TEST(DeviceFraming, KnownFramesEncodeAndDecode) {
    for (const auto& v : qvtest::frames::EncodedPackets()) {
        SCOPED_TRACE(v.what);
        EXPECT_EQ(d2xxsim::frames::Frame(v.packet), v.frame);
        EXPECT_EQ(Decode(v.frame).packets, std::vector<Bytes>{v.packet});
    }
}

TEST(DeviceFraming, DecoderRules) {
    for (const auto& v : qvtest::frames::DecodedStreams()) {
        const Received r = Decode(v.stream);
        EXPECT_EQ(r.packets, v.packets) << v.what;
        EXPECT_EQ(r.hellos, v.hellos) << v.what;
    }
}

TEST(DeviceFraming, AWrongChecksumIsDroppedAndRandomPacketsRoundTrip) {
    // A frame built around the packet 33 01 02 with 0x00 as its checksum byte must yield no
    // packet.
    EXPECT_TRUE(Decode(d2xxsim::frames::FrameWithChecksum({0x33, 1, 2}, 0x00)).packets.empty());
    std::mt19937 rng(4321);
    for (int round = 0; round < 1000; ++round) {
        // Packets of 1 to 200 bytes; about one byte in four is drawn from the five listed values,
        // the rest are uniform, and the fixed seed repeats the same rounds on every run.
        Bytes packet(1 + rng() % 200);
        for (auto& b : packet) {
            b = (rng() % 4 == 0) ? Bytes{0x7D, 0x7E, 0x7F, 0xAA, 0xFF}[rng() % 5]
                                 : static_cast<uint8_t>(rng());
        }
        // ASSERT stops at the first round that fails, so one bad encoding does not flood the
        // output.
        ASSERT_EQ(Decode(d2xxsim::frames::Frame(packet)).packets, std::vector<Bytes>{packet});
    }
}

}  // namespace
