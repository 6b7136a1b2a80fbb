/*
 * Tests the codec on its own. Encoding must match known frames, and decoding must follow the
 * stream rules from shared vectors. A frame past the length limit must be dropped without harming
 * the next one, and hello bytes between frames must be counted. Random packets and random streams
 * are checked against an independent unescape and checksum. Receiver routes bytes as
 * PacketLink::Route does, but collects every packet in one pass.
 */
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
    // The pre-filled byte must be gone from the result.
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
            // Resets after every completed frame, as Receive does; a body that forms no packet is
            // still discarded.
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

// A frame of a packet 0x01, 'A'... that holds exactly inner bytes between its flags.
Bytes FrameHolding(uint32_t inner) {
    // 'A' and 0x01 are never escaped, so the frame holds the packet plus a checksum of one or two
    // bytes; trying a few packet sizes finds one that lands exactly on inner.
    for (uint32_t units = inner - 3; units < inner; ++units) {
        Bytes packet(units, 'A');
        packet[0] = 0x01;
        const Bytes frame = Encode(packet);
        if (frame.size() - 2 == inner) {
            return frame;
        }
    }
    ADD_FAILURE() << "no frame holds " << inner << " bytes";
    return {};
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

TEST(FrameCodec, AFrameLongerThanAnyPacketIsDroppedAndTheNextFlagStartsAfresh) {
    // Same value as FrameDecoder::kLongestFrame.
    const uint32_t longest = 4096;  // the most bytes a frame holds between its flags
    const Bytes next{0x7E, 0x00, 0x08, 0x7E};
    const Bytes longestFrame = FrameHolding(longest);
    const Bytes endless = Concat({{0x7E}, Bytes(1 << 20, 'A')});
    struct Case {
        const char* what;
        Bytes stream;
        size_t packets;
    } cases[] = {
        {"the longest frame", Concat({longestFrame, next}), 2},
        {"one byte more", Concat({FrameHolding(longest + 1), next}), 1},
        {"bytes without end, then a frame", Concat({endless, next}), 1},
        {"dropped bytes count too", Concat({{0x7E}, Bytes(1 << 20, 0xFF), next}), 1},
    };
    // In "one byte more", the dropped frame's closing flag opens a new frame. Next's opening flag
    // then arrives on an empty body and keeps that frame open, so next still decodes.
    for (const auto& c : cases) {
        Receiver r;
        r.Feed(c.stream);
        ASSERT_EQ(r.packets.size(), c.packets) << c.what;
        // Every case ends with next, so its packet {0x00} must come last.
        EXPECT_EQ(r.packets.back(), Bytes{0x00}) << c.what;
    }
    // The body never grows past the limit.
    FrameDecoder decoder;
    // Fed directly, without routing: after 4096 bytes the frame is dropped, and later bytes are
    // ignored as being outside any frame.
    for (uint8_t b : endless) {
        decoder.Feed(b);
        ASSERT_LE(decoder.body().size(), longest);
    }
    EXPECT_FALSE(decoder.IsInFrame());
}

TEST(FrameCodec, HelloBetweenFramesIsSeenAndHarmless) {
    Receiver r;
    // The 0x00 and 0x01 packets carry checksums 0x08 and 0x09; the 0xAA between the frames is
    // counted, not fed.
    r.Feed({0x7E, 0x00, 0x08, 0x7E, 0xAA, 0x7E, 0x01, 0x09, 0x7E});
    EXPECT_EQ(r.hellos, 1);
    EXPECT_EQ(r.packets, (std::vector<Bytes>{{0x00}, {0x01}}));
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
        // Between the flags, no escaped byte may appear raw except 0x7D, which appears as the
        // escape prefix.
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
            // About one byte in eight is a flag, so short frames are common, and some pass the
            // checksum by chance.
            b = (rng() % 8 == 0) ? 0x7E : static_cast<uint8_t>(rng());
        }
        FrameDecoder decoder;
        Bytes raw;  // what arrived since the last flag, still escaped
        for (uint8_t b : stream) {
            if (decoder.IsInFrame() || b == 0x7E) {
                decoder.Feed(b);
            }
            // raw is cleared at every flag, so at a completion it holds exactly the bytes between
            // the frame's flags.
            if (b == 0x7E) {
                if (decoder.IsComplete()) {
                    // Unescape independently and check the checksum the decoder accepted.
                    Bytes plain;
                    bool escape = false;
                    for (uint8_t r : raw) {
                        // Filler bytes are dropped before escape handling, as the decoder does.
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
                    // The decoder's body must equal the unescaped bytes without the checksum.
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
    // Guards against the checks above never having run.
    EXPECT_GT(decoded, 0);
}

}  // namespace
