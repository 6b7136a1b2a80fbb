#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "library/link/frame_codec.h"
#include "tools/testsupport/frame_vectors.h"

namespace {

using Bytes = std::vector<uint8_t>;
using qvlib::ByteBuffer;
using qvlib::FrameDecoder;
using qvlib::Packet;

Bytes ToVector(const ByteBuffer& b) {
    return Bytes(b.data(), b.data() + b.size());
}

Bytes Encode(const Bytes& packetBytes) {
    ByteBuffer out;
    out.Push(0x55);  // encoding empties the output first
    qvlib::EncodeFrame(packetBytes.data(), static_cast<uint32_t>(packetBytes.size()), out);
    return ToVector(out);
}

// Feeds bytes the way the packet link routes them and collects every packet decoded.
struct Receiver {
    FrameDecoder decoder;
    std::vector<Bytes> packets;
    int hellos = 0;

    void Feed(const Bytes& stream) {
        for (uint8_t b : stream) {
            if (decoder.IsInFrame() || b == qvlib::kFrameFlag) {
                decoder.Feed(b);
            } else if (b == qvlib::kHelloByte) {
                ++hellos;
            }
            if (decoder.IsComplete()) {
                Packet packet;
                if (Packet::FromFrameBody(decoder.body(), packet)) {
                    packets.push_back(ToVector(packet.ToBytes()));
                }
                decoder.Reset();
            }
        }
    }
};

TEST(FrameCodec, KnownFramesEncodeAndDecode) {
    for (const auto& v : qvtest::frames::EncodedPackets()) {
        SCOPED_TRACE(v.what);
        EXPECT_EQ(Encode(v.packet), v.frame);
        Receiver r;
        r.Feed(v.frame);
        ASSERT_EQ(r.packets.size(), 1u);
        EXPECT_EQ(r.packets[0], v.packet);
    }
}

TEST(FrameCodec, ChecksumOfNothingIsOne) {
    EXPECT_EQ(qvlib::FrameChecksum(nullptr, 0), 1);
}

TEST(FrameCodec, DecoderRules) {
    for (const auto& v : qvtest::frames::DecodedStreams()) {
        Receiver r;
        r.Feed(v.stream);
        EXPECT_EQ(r.packets, v.packets) << v.what;
        EXPECT_EQ(r.hellos, v.hellos) << v.what;
    }
}

TEST(FrameCodec, RandomPacketsRoundTrip) {
    std::mt19937 rng(1234);
    for (int round = 0; round < 2000; ++round) {
        Bytes packet(1 + rng() % 300);
        for (auto& b : packet) {
            // Bias towards the escaped set so every escape path is exercised.
            b = (rng() % 4 == 0) ? Bytes{0x7D, 0x7E, 0x7F, 0xAA, 0xFF}[rng() % 5]
                                 : static_cast<uint8_t>(rng());
        }
        const Bytes frame = Encode(packet);
        for (size_t i = 1; i + 1 < frame.size(); ++i) {
            ASSERT_FALSE(frame[i] == 0x7E || frame[i] == 0x7F || frame[i] == 0xAA || frame[i] == 0xFF);
        }
        Receiver r;
        r.Feed(frame);
        ASSERT_EQ(r.packets.size(), 1u);
        ASSERT_EQ(r.packets[0], packet);
    }
}

TEST(FrameCodec, RandomStreamsNeverYieldABadChecksum) {
    std::mt19937 rng(99);
    int decoded = 0;
    for (int round = 0; round < 200; ++round) {
        Bytes stream(5000);
        for (auto& b : stream) {
            b = (rng() % 8 == 0) ? 0x7E : static_cast<uint8_t>(rng());
        }
        FrameDecoder decoder;
        Bytes raw;  // what arrived since the last flag, still escaped
        for (uint8_t b : stream) {
            if (decoder.IsInFrame() || b == 0x7E) {
                decoder.Feed(b);
            }
            if (b == 0x7E) {
                if (decoder.IsComplete()) {
                    // Unescape independently and check the checksum the decoder accepted.
                    Bytes plain;
                    bool escape = false;
                    for (uint8_t r : raw) {
                        if (r == 0xFF || r == 0xAA)
                            continue;
                        if (r == 0x7D) {
                            escape = true;
                            continue;
                        }
                        plain.push_back(escape ? (r | 0x20) : r);
                        escape = false;
                    }
                    ASSERT_GE(plain.size(), 1u);
                    ASSERT_EQ(qvlib::FrameChecksum(plain.data(), plain.size() - 1), plain.back());
                    ASSERT_EQ(ToVector(decoder.body()), Bytes(plain.begin(), plain.end() - 1));
                    ++decoded;
                    decoder.Reset();
                }
                raw.clear();
            } else {
                raw.push_back(b);
            }
        }
    }
    EXPECT_GT(decoded, 0);
}

}  // namespace
