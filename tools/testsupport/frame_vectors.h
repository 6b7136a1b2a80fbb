#pragma once

// Byte vectors of the serial line's framing, held against both codecs that speak it: the library's
// (host side) and the simulated device's, which are written separately so that one cannot share the
// other's mistakes.

#include <cstdint>
#include <vector>

namespace qvtest::frames {

using Bytes = std::vector<uint8_t>;

// A packet ([channel][payload...]) and the exact frame it is sent as.
struct EncodedPacket {
    const char* what;
    Bytes packet;
    Bytes frame;
};

inline const std::vector<EncodedPacket>& EncodedPackets() {
    static const std::vector<EncodedPacket> vectors = {
        {"channel 0", {0x00}, {0x7E, 0x00, 0x08, 0x7E}},
        {"channel 1", {0x01}, {0x7E, 0x01, 0x09, 0x7E}},
        {"escaped channel", {0x7E}, {0x7E, 0x7D, 0x5E, 0x76, 0x7E}},
        {"escaped checksum", {0x76}, {0x7E, 0x76, 0x7D, 0x5E, 0x7E}},
        {"escaped payload", {0x94, 0x06, 0xFF}, {0x7E, 0x94, 0x06, 0x7D, 0xDF, 0xE8, 0x7E}},
        {"escaped channel and payload", {0x7F, 0xAA}, {0x7E, 0x7D, 0x5F, 0x7D, 0x8A, 0x11, 0x7E}},
        {"escape byte itself", {0x05, 0x7D}, {0x7E, 0x05, 0x7D, 0x5D, 0x15, 0x7E}},
    };
    return vectors;
}

// A stream of received bytes, the packets a receiver takes from it and the hello bytes it sees.
struct DecodedStream {
    const char* what;
    Bytes stream;
    std::vector<Bytes> packets;
    int hellos = 0;
};

inline const std::vector<DecodedStream>& DecodedStreams() {
    static const std::vector<DecodedStream> vectors = {
        {"a run of flags", {0x7E, 0x7E, 0x00, 0x08, 0x7E}, {{0x00}}},
        {"raw hello inside a frame", {0x7E, 0x00, 0xAA, 0x08, 0x7E}, {{0x00}}},
        {"raw 0xFF inside a frame", {0x7E, 0x00, 0xFF, 0x08, 0x7E}, {{0x00}}},
        {"wrong checksum, then a good frame", {0x7E, 0x00, 0x09, 0x7E, 0x7E, 0x01, 0x09, 0x7E}, {{0x01}}},
        // The flag that ends a bad frame does not open the next one.
        {"bad frame's flag opens nothing", {0x7E, 0x00, 0x09, 0x7E, 0x01, 0x09, 0x7E}, {}},
        {"escape pending at the closing flag", {0x7E, 0x00, 0x08, 0x7D, 0x7E}, {}},
        {"empty body after the checksum", {0x7E, 0x01, 0x7E}, {}},
        {"escaped byte restored by OR 0x20", {0x7E, 0x7D, 0x41, 0x69, 0x7E}, {{0x61}}},
        {"double escape stays pending", {0x7E, 0x7D, 0x7D, 0x5E, 0x76, 0x7E}, {{0x7E}}},
        {"raw 0x7F stored unchanged", {0x7E, 0x7F, 0x77, 0x7E}, {{0x7F}}},
        {"noise outside frames", {0x12, 0x34, 0x7E, 0x00, 0x08, 0x7E, 0x56}, {{0x00}}},
        {"hello between frames", {0x7E, 0x00, 0x08, 0x7E, 0xAA, 0x7E, 0x01, 0x09, 0x7E}, {{0x00}, {0x01}}, 1},
        {"hello burst", {0xAA, 0xAA, 0xAA}, {}, 3},
    };
    return vectors;
}

}  // namespace qvtest::frames
