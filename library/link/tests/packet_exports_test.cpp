// The packet family of exports through the real libQVLib.so over the simulated driver and device.

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "tools/testsupport/simulated_link.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

class PacketExports : public qvtest::SimulatedLink {
  protected:
    void SetUp() override {
        SimulatedLink::SetUp();
        Plug("wyndle");
    }
};

TEST_F(PacketExports, EnumerateOpenGreetAndReceiveTheIdentification) {
    ASSERT_EQ(QVLib::CheckForDriver(), -1);
    EXPECT_EQ(QVLib::EnumerateDevices(), 0);
    ASSERT_EQ(QVLib::GetDeviceCount(), 1);
    ASSERT_EQ(QVLib::OpenDevice(0), -1);
    EXPECT_EQ(QVLib::IsDeviceOpen(), 1);
    EXPECT_EQ(QVLib::ReceivedHello(), 0);

    ASSERT_EQ(QVLib::SendHello(125), -1);
    // The echo is seen only once the link reads it.
    EXPECT_EQ(QVLib::ReceivedHello(), 0);
    int32_t channel = -1, length = -1;
    ASSERT_EQ(QVLib::ReceivePacket(&channel, &length), -1);
    EXPECT_EQ(QVLib::ReceivedHello(), 1);
    EXPECT_EQ(channel, 0);
    ASSERT_EQ(length, 5);
    Bytes id(5);
    EXPECT_EQ(QVLib::ReceivePacketData(id.data()), 5);
    EXPECT_EQ(id, (Bytes{100, 1, 1, 0, 102}));

    // Nothing more; the outputs and the payload of the last packet stay.
    channel = 9;
    length = 9;
    EXPECT_EQ(QVLib::ReceivePacket(&channel, &length), 0);
    EXPECT_EQ(channel, 9);
    EXPECT_EQ(length, 9);
    Bytes again(5);
    EXPECT_EQ(QVLib::ReceivePacketData(again.data()), 5);
    EXPECT_EQ(again, id);

    // A negotiated device only echoes; SendHello clears the flag before it sends.
    ASSERT_EQ(QVLib::SendHello(125), -1);
    EXPECT_EQ(QVLib::ReceivedHello(), 0);
    EXPECT_EQ(ReceiveOne().channel, -1);
    EXPECT_EQ(QVLib::ReceivedHello(), 1);
}

TEST_F(PacketExports, TheLineIsSetUpAndTheTimeoutsFollowTheMode) {
    const uint32_t location = OpenOnly();
    d2xxsim_line line = sim().Line(location);
    EXPECT_EQ(line.baudRate, 19200u);
    EXPECT_EQ(line.wordLength, 8);
    EXPECT_EQ(line.stopBits, 2);
    EXPECT_EQ(line.parity, 0);
    EXPECT_EQ(line.flowControl, 0);
    EXPECT_EQ(line.bitMask, 0xFF);
    EXPECT_EQ(line.bitMode, 0x20);
    EXPECT_EQ(line.timeoutSets, 0u);

    QVLib::SendHello(125);
    QVLib::SendHello(125);
    line = sim().Line(location);
    EXPECT_EQ(line.readTimeoutMs, 0u);
    EXPECT_EQ(line.writeTimeoutMs, 125u);
    EXPECT_EQ(line.timeoutSets, 1u);
    EXPECT_EQ(line.lastWriteSize, 32u);

    ReceiveOne();
    ReceiveOne();
    line = sim().Line(location);
    EXPECT_EQ(line.readTimeoutMs, 1u);
    EXPECT_EQ(line.writeTimeoutMs, 250u);
    EXPECT_EQ(line.timeoutSets, 2u);

    // A hello with a write time-out of 0 is still told apart from the receive pair.
    QVLib::SendHello(0);
    ReceiveOne();
    line = sim().Line(location);
    EXPECT_EQ(line.readTimeoutMs, 1u);
    EXPECT_EQ(line.timeoutSets, 4u);

    // When the time-outs cannot be set nothing is read or sent.
    sim().set_faults(location, D2XXSIM_FAULT_FAIL_TIMEOUTS);
    EXPECT_EQ(QVLib::SendHello(125), 0);
    EXPECT_EQ(sim().Line(location).hellos, 3u);
}

TEST_F(PacketExports, TwoFramesInOneReadComeOutOfTwoCalls) {
    const uint32_t location = OpenOnly();
    // Two exit requests go out in one write and draw two acknowledgements, read in one go.
    QVLib::SendPacket(127, nullptr, 0);
    QVLib::SendPacket(127, nullptr, 0);
    const auto first = ReceiveOne();
    EXPECT_EQ(first.channel, 126);
    EXPECT_TRUE(first.payload.empty());
    EXPECT_EQ(sim().Line(location).writes, 1u);
    EXPECT_EQ(sim().Line(location).pendingToHost, 0u);

    // With the chip gone, the second still comes from the bytes already read.
    ASSERT_EQ(sim().detach(location), 1);
    EXPECT_EQ(ReceiveOne().channel, 126);
    EXPECT_EQ(ReceiveOne().channel, -1);
}

TEST_F(PacketExports, SendQueueWritesAtMost64BytesACall) {
    const uint32_t location = OpenOnly();
    int32_t failed = 7;
    EXPECT_EQ(QVLib::SendQueue(&failed), 0);
    EXPECT_EQ(failed, 0);

    // 25 frames of 4 bytes each: 100 queued bytes.
    for (int i = 0; i < 25; ++i) {
        QVLib::SendPacket(1, nullptr, 0);
    }
    EXPECT_EQ(sim().Line(location).writes, 0u) << "SendPacket writes nothing";
    failed = 7;
    EXPECT_EQ(QVLib::SendQueue(&failed), -1);
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(sim().Line(location).lastWriteSize, 64u);
    EXPECT_EQ(QVLib::SendQueue(&failed), -1);
    EXPECT_EQ(sim().Line(location).lastWriteSize, 36u);
    EXPECT_EQ(QVLib::SendQueue(&failed), 0);
    EXPECT_EQ(sim().Line(location).writes, 2u);
    // The frame cut between the two writes arrived whole.
    EXPECT_EQ(DeviceLog(location).size(), 25u);
}

TEST_F(PacketExports, AFailedWriteKeepsTheQueue) {
    const uint32_t location = OpenOnly();
    const Bytes payload{1, 2, 3};
    QVLib::SendPacket(9, payload.data(), 3);
    sim().set_faults(location, D2XXSIM_FAULT_FAIL_WRITES);
    int32_t failed = 0;
    EXPECT_EQ(QVLib::SendQueue(&failed), -1);
    EXPECT_EQ(failed, -1);
    EXPECT_EQ(QVLib::SendQueue(&failed), -1);
    EXPECT_EQ(failed, -1);
    EXPECT_EQ(QVLib::SendHello(125), 0);

    sim().set_faults(location, 0);
    EXPECT_EQ(QVLib::SendQueue(&failed), -1);
    EXPECT_EQ(failed, 0);
    const auto log = DeviceLog(location);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].channel, 9);
    EXPECT_EQ(log[0].payload, payload);
}

TEST_F(PacketExports, PacketsReachTheDeviceExactly) {
    const uint32_t location = OpenOnly();
    const Bytes escaped{0x7E, 0x7D, 0xAA, 0xFF, 0x7F, 0x00, 0x5E};
    Bytes large(300);
    for (size_t i = 0; i < large.size(); ++i) {
        large[i] = static_cast<uint8_t>(i * 7);
    }
    struct Case {
        int32_t channel;
        Bytes payload;
        int32_t expectedChannel;
    };
    const Case cases[] = {
        {5, {}, 5},           // the channel byte alone
        {0x17E, {1}, 0x7E},   // the low byte of the channel, escaped on the wire
        {200, escaped, 200},  // every escaped byte
        {42, large, 42},      // more than one write slice
    };
    for (const Case& c : cases) {
        QVLib::SendPacket(c.channel, c.payload.data(), static_cast<int32_t>(c.payload.size()));
    }
    int32_t failed = 0;
    while (QVLib::SendQueue(&failed) == -1) {
        ASSERT_EQ(failed, 0);
    }
    const auto log = DeviceLog(location);
    ASSERT_EQ(log.size(), std::size(cases));
    for (size_t i = 0; i < log.size(); ++i) {
        EXPECT_EQ(log[i].channel, cases[i].expectedChannel) << i;
        EXPECT_EQ(log[i].payload, cases[i].payload) << i;
    }
}

TEST_F(PacketExports, WithoutADeviceFramesQueueAndNothingIsSentOrRead) {
    QVLib::SendPacket(3, nullptr, 0);
    int32_t failed = 0;
    EXPECT_EQ(QVLib::SendQueue(&failed), -1);
    EXPECT_EQ(failed, -1);
    EXPECT_EQ(QVLib::SendHello(125), 0);
    EXPECT_EQ(ReceiveOne().channel, -1);
    EXPECT_EQ(QVLib::ReceivedHello(), 0);

    const auto start = Clock::now();
    QVLib::ResetDevice();
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(350));

    // Opening a device starts a new, empty link.
    const uint32_t location = OpenOnly();
    EXPECT_EQ(QVLib::SendQueue(&failed), 0);
    EXPECT_TRUE(DeviceLog(location).empty());
}

TEST_F(PacketExports, ResetKeepsTheQueueLosesUnreadBytesAndRearmsTheTimeouts) {
    const uint32_t location = OpenOnly();
    ASSERT_EQ(QVLib::SendHello(125), -1);
    ASSERT_EQ(ReceiveOne().channel, 0);
    // Two acknowledgements are read; one is taken, the other is waiting in the library.
    QVLib::SendPacket(127, nullptr, 0);
    QVLib::SendPacket(127, nullptr, 0);
    ASSERT_EQ(ReceiveOne().channel, 126);
    const Bytes queued{4, 5};
    QVLib::SendPacket(33, queued.data(), 2);
    const uint32_t timeoutSets = sim().Line(location).timeoutSets;

    const auto start = Clock::now();
    QVLib::ResetDevice();
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(350));
    d2xxsim_line line = sim().Line(location);
    EXPECT_EQ(line.resetPulses, 1u);
    EXPECT_GE(line.lastResetHeldMs, 100u);
    EXPECT_EQ(line.inReset, 0);
    EXPECT_EQ(line.bitMask, 0xFF);
    EXPECT_EQ(QVLib::ReceivedHello(), 0);
    EXPECT_EQ(DeviceLog(location).size(), 2u) << "the queued frame is not sent by the reset";

    // The unread acknowledgement is gone; the queued frame goes out; the time-outs are set again.
    EXPECT_EQ(ReceiveOne().channel, -1);
    line = sim().Line(location);
    EXPECT_EQ(line.timeoutSets, timeoutSets + 1);
    const auto log = DeviceLog(location);
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[2].channel, 33);
    EXPECT_EQ(log[2].payload, queued);

    // The device started again and identifies itself at the next hello.
    ASSERT_EQ(QVLib::SendHello(125), -1);
    EXPECT_EQ(ReceiveOne().payload, (Bytes{100, 1, 1, 0, 102}));
}

TEST_F(PacketExports, AnExitRequestIsAcknowledgedAndTheDeviceWaitsForAHello) {
    const uint32_t location = OpenOnly();
    QVLib::SendHello(125);
    ASSERT_EQ(ReceiveOne().channel, 0);
    EXPECT_EQ(sim().Line(location).negotiated, 1);

    QVLib::SendPacket(127, nullptr, 0);
    const auto ack = ReceiveOne();
    EXPECT_EQ(ack.channel, 126);
    EXPECT_TRUE(ack.payload.empty());
    EXPECT_EQ(sim().Line(location).negotiated, 0);

    QVLib::SendHello(125);
    EXPECT_EQ(ReceiveOne().channel, 0);
}

}  // namespace
