/*
 * Tests QVBuffer's 1-based byte storage: it grows by doubling, checks indexes against its storage
 * rather than its length, and reports caller errors by assertion. It also checks that a QVPacket
 * keeps its channel and hands out one buffer.
 */
#include <gtest/gtest.h>

#include <array>
#include <stdexcept>

#include "app/core/qv_debug.h"
#include "app/core/scripted_prompt_service.h"
#include "app/link/qv_buffer.h"

namespace {

QVBuffer BufferOf(std::initializer_list<uint8_t> bytes) {
    QVBuffer buffer;
    for (const uint8_t b : bytes) {
        buffer.Append(b);
    }
    return buffer;
}

TEST(QVBufferTest, GrowsByDoublingFromNothing) {
    QVBuffer buffer;
    EXPECT_EQ(buffer.Length(), 0);
    EXPECT_EQ(buffer.Capacity(), 0);
    EXPECT_EQ(buffer.ToString(), QString());
    // Capacity doubles whenever a byte no longer fits: 1, 2, 4, 8, then 16 for the ninth byte.
    const int32_t capacities[] = {1, 2, 4, 4, 8, 8, 8, 8, 16};
    for (int32_t i = 0; i < 9; ++i) {
        buffer.Append(static_cast<uint8_t>(i + 10));
        EXPECT_EQ(buffer.Length(), i + 1);
        EXPECT_EQ(buffer.Capacity(), capacities[i]) << "after " << i + 1 << " bytes";
    }
    for (int32_t i = 1; i <= 9; ++i) {
        // Index 1 holds the first byte appended, 10, and index 9 holds 18.
        EXPECT_EQ(buffer.data(i), i + 9);
    }
    // 17 is the capacity of 16 plus index 0, which 1-based storage leaves unused.
    EXPECT_EQ(buffer.DataArray().size(), 17u);
    buffer.Clear();
    EXPECT_EQ(buffer.Length(), 0);
    EXPECT_EQ(buffer.Capacity(), 0);
}

TEST(QVBufferTest, ToStringAndIndexedAccess) {
    QVBuffer buffer = BufferOf({1, 2, 255});
    EXPECT_EQ(buffer.ToString(), QStringLiteral("1 2 255"));
    buffer.setData(2, 7);
    EXPECT_EQ(buffer.ToString(), QStringLiteral("1 7 255"));
    // Indexes are checked against the storage, not the length: capacity 4 here.
    EXPECT_NO_THROW(buffer.data(4));
    EXPECT_NO_THROW(buffer.data(0));
    EXPECT_THROW(buffer.data(5), std::out_of_range);
    EXPECT_THROW(buffer.data(-1), std::out_of_range);
    EXPECT_THROW(buffer.setData(5, 1), std::out_of_range);
}

TEST(QVBufferTest, RemoveAtEndKeepsTheCapacityAndTheNextAppendOverwrites) {
    QVBuffer buffer = BufferOf({1, 2, 3});
    // Only the length drops; the 3 stays in storage until the append below overwrites it.
    buffer.RemoveAtEnd();
    EXPECT_EQ(buffer.Length(), 2);
    EXPECT_EQ(buffer.Capacity(), 4);
    buffer.Append(9);
    EXPECT_EQ(buffer.ToString(), QStringLiteral("1 2 9"));
}

TEST(QVBufferTest, CallerErrorsAssertAndLeaveTheBufferAlone) {
    // The scripted prompts collect the "Assertion failed." message that each failed assertion
    // shows, so no real dialog opens.
    ScriptedPromptService prompts;
    ScopedPromptService use(prompts);
    QVBuffer empty;
    EXPECT_THROW(empty.RemoveAtEnd(), QVDebug::AssertionFailure);
    EXPECT_EQ(empty.Length(), 0);
    QVBuffer buffer = BufferOf({4, 5});
    // Appending a buffer to itself fails the assertion before any byte is copied.
    EXPECT_THROW(buffer.AppendBuffer(buffer), QVDebug::AssertionFailure);
    EXPECT_EQ(buffer.ToString(), QStringLiteral("4 5"));
    EXPECT_EQ(prompts.MessageTexts(), (std::vector<QString>(2, QStringLiteral("Assertion failed."))));
}

TEST(QVBufferTest, AppendArrayUsesTheCallersIndexes) {
    const std::array<uint8_t, 5> array{10, 11, 12, 13, 14};
    QVBuffer buffer;
    // The start index is 0-based into the array, so start 1 with count 3 takes 11, 12 and 13.
    buffer.AppendArray(array, 1, 3);
    EXPECT_EQ(buffer.ToString(), QStringLiteral("11 12 13"));
    buffer.AppendArray(array, 4, 3);
    buffer.AppendArray(array, 9, 2);
    EXPECT_EQ(buffer.Length(), 3);
    // A call that throws leaves the bytes already appended untouched, as the check after it shows.
    EXPECT_THROW(buffer.AppendArray(array, 3, 5), std::out_of_range);
    EXPECT_THROW(buffer.AppendArray(array, -1, 0), std::out_of_range);
    EXPECT_EQ(buffer.ToString(), QStringLiteral("11 12 13"));
}

TEST(QVBufferTest, CloneAndAppendBufferCopyTheBytes) {
    const QVBuffer empty;
    EXPECT_EQ(empty.Clone().Length(), 0);
    QVBuffer original = BufferOf({1, 2, 3, 4, 5});
    QVBuffer clone = original.Clone();
    EXPECT_EQ(clone.ToString(), original.ToString());
    // The clone is filled by appending, so five bytes give the doubled capacity 8.
    EXPECT_EQ(clone.Capacity(), 8);
    clone.setData(1, 99);
    clone.Append(6);
    // Changing and growing the clone leaves the original's bytes as they were.
    EXPECT_EQ(original.ToString(), QStringLiteral("1 2 3 4 5"));
    QVBuffer target = BufferOf({0});
    target.AppendBuffer(original);
    EXPECT_EQ(target.ToString(), QStringLiteral("0 1 2 3 4 5"));
}

TEST(QVPacketTest, BufferIsTheSameObjectEveryTime) {
    QVPacket packet;
    EXPECT_EQ(packet.Channel(), 0);
    packet.buffer().Append(3);
    packet.buffer().Append(4);
    // buffer() returns a reference to the packet's own buffer, so bytes appended through it stay
    // in the packet.
    EXPECT_EQ(&packet.buffer(), &packet.buffer());
    EXPECT_EQ(packet.buffer().ToString(), QStringLiteral("3 4"));
    packet.SetChannel(200);
    EXPECT_EQ(packet.Channel(), 200);
}

}  // namespace
