/*
 * Checks ByteBuffer's growth steps, its big-endian helpers, erasing, self-append, copying and
 * release through the public interface alone.
 */
#include <gtest/gtest.h>

#include <vector>

#include "library/base/byte_buffer.h"

namespace {

using qvlib::ByteBuffer;

TEST(ByteBuffer, GrowsByDoublingFromSixteenAndNeverShrinks) {
    ByteBuffer buffer;
    EXPECT_EQ(buffer.capacity(), 0u);
    std::vector<uint32_t> seen;
    for (int i = 0; i < 200; ++i) {
        buffer.Push(static_cast<uint8_t>(i));
        // Records each capacity the first time it appears, which yields the doubling steps.
        if (seen.empty() || seen.back() != buffer.capacity()) {
            seen.push_back(buffer.capacity());
        }
    }
    EXPECT_EQ(seen, (std::vector<uint32_t>{16, 32, 64, 128, 256}));
    for (int i = 0; i < 200; ++i) {
        ASSERT_EQ(buffer[i], static_cast<uint8_t>(i));
    }
    buffer.Clear();
    EXPECT_EQ(buffer.size(), 0u);
    EXPECT_EQ(buffer.capacity(), 256u);
    // One large resize doubles until it fits.
    ByteBuffer big;
    big.Resize(1000);
    EXPECT_EQ(big.capacity(), 1024u);
}

TEST(ByteBuffer, BigEndianValuesAndReadsPastTheEnd) {
    ByteBuffer buffer;
    buffer.Push16BigEndian(0x1234);
    buffer.Push(0xAB);
    EXPECT_EQ(buffer.size(), 3u);
    EXPECT_EQ(buffer[0], 0x12);
    EXPECT_EQ(buffer.Read16BigEndian(0), 0x1234);
    EXPECT_EQ(buffer.Read16BigEndian(2), 0xAB00);  // the byte past size reads as 0
    EXPECT_EQ(buffer.Read16BigEndian(3), 0x0000);
    EXPECT_EQ(buffer.Read16BigEndian(UINT32_MAX), 0x0000);
}

TEST(ByteBuffer, EraseAppendAndCopy) {
    ByteBuffer buffer;
    const uint8_t bytes[] = {1, 2, 3, 4, 5};
    buffer.Append(bytes, 5);
    buffer.AppendRepeated(9, 3);
    buffer.EraseFront(2);
    ASSERT_EQ(buffer.size(), 6u);
    EXPECT_EQ(buffer[0], 3);
    EXPECT_EQ(buffer[5], 9);
    // Appending a buffer to itself copies the bytes it held before.
    buffer.Append(buffer);
    ASSERT_EQ(buffer.size(), 12u);
    EXPECT_EQ(buffer[6], 3);
    ByteBuffer copy;
    // Copy assignment into an empty buffer allocates a block and copies all 12 bytes.
    copy = buffer;
    EXPECT_EQ(copy.size(), 12u);
    EXPECT_EQ(copy[11], 9);
    buffer.EraseFront(100);
    EXPECT_TRUE(buffer.empty());
    // Release drops the block, so the capacity falls back to 0.
    copy.Release();
    EXPECT_EQ(copy.capacity(), 0u);
}

}  // namespace
