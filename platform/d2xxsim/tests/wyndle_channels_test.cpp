// The simulated Wyndle's own channels, driven through the real libQVLib.so.

#include <gtest/gtest.h>

#include <numeric>

#include "platform/d2xxsim/wyndle_client.h"
#include "platform/d2xxsim/wyndle_device.h"
#include "tools/testsupport/simulated_link.h"

namespace {

using Bytes = std::vector<uint8_t>;
namespace layout = d2xxsim::wyndle;

// Each test starts with one wyndle plugged and opened at location_.
class WyndleChannels : public qvtest::SimulatedLink {
  protected:
    void SetUp() override {
        SimulatedLink::SetUp();
        Plug("wyndle");
        location_ = OpenOnly();
    }

    // Sends one request and returns every packet that came back.
    std::vector<Received> Ask(int32_t channel, const Bytes& payload) {
        QVLib::SendPacket(channel, payload.data(), static_cast<int32_t>(payload.size()));
        return ReceiveAll();
    }

    // The only reply to a request; channel -1 when none came.
    Received AskOne(int32_t channel, const Bytes& payload) {
        std::vector<Received> replies = Ask(channel, payload);
        // A request draws at most one reply; if none comes, the default Received with channel -1
        // stands in.
        EXPECT_LE(replies.size(), 1u);
        return replies.empty() ? Received{} : replies.front();
    }

    void SeedProgram(int program, const Bytes& samples) {
        // The length is stored low byte first, so 300 samples become {44, 1}.
        devices.Seed(
            location_, layout::LengthOffset(program),
            {static_cast<uint8_t>(samples.size() % 256), static_cast<uint8_t>(samples.size() / 256)});
        // Seed writes straight into the chip's memory without any request on the line.
        devices.Seed(location_, layout::SamplesOffset(program), samples);
    }

    Bytes Memory(uint32_t offset, uint32_t length) { return devices.Memory(location_, offset, length); }

    static Bytes Ramp(size_t n) {
        Bytes samples(n);
        // Samples start at 1 and wrap at 256, so in Ramp(300) index 255 is 0 and index 256 is 1.
        std::iota(samples.begin(), samples.end(), uint8_t{1});
        return samples;
    }

    uint32_t location_ = 0;
};

TEST_F(WyndleChannels, ReportsLengthsAndReadsBlocksWithinTheProgram) {
    const Bytes program = Ramp(300);
    SeedProgram(1, program);

    struct Case {
        const char* what;
        int32_t channel;
        Bytes request;
        int32_t replyChannel;  // -1: no reply
        Bytes reply;
    };
    // A read reply holds the program, the two offset bytes low first, then the samples. From
    // offset 256 only 300 − 256 = 44 samples remain.
    Bytes lastBlock{1, 0, 1};
    lastBlock.insert(lastBlock.end(), program.begin() + 256, program.end());
    Bytes firstTwo{1, 0, 0, program[0], program[1]};
    Bytes full{1, 0, 0};
    full.insert(full.end(), program.begin(), program.begin() + 128);
    // Program numbers on the line start at 0, so "program 2" is number 1. Length requests on 178
    // are answered on 50, reads on 179 on 51, and settings on 183 on 55. Offset {0x2C, 1} is 300,
    // the end itself, so that reply is only the header.
    const Case cases[] = {
        {"length of program 2", 178, {1}, 50, {1, 44, 1}},
        {"length of the empty program 1", 178, {0}, 50, {0, 0, 0}},  // seeding ended its factory state
        {"two samples", 179, {1, 0, 0, 2}, 51, firstTwo},
        {"a read is cut at the program's end", 179, {1, 0, 1, 128}, 51, lastBlock},
        {"a read asks for 128 at most", 179, {1, 0, 0, 200}, 51, full},
        {"a read past the end brings no samples", 179, {1, 0x2C, 1, 10}, 51, {1, 0x2C, 1}},
        {"no such program", 178, {2}, -1, {}},
        {"a read without its count", 179, {1, 0, 0}, -1, {}},
        {"settings of a fresh controller", 183, {}, 55, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Received r = AskOne(c.channel, c.request);
        EXPECT_EQ(r.channel, c.replyChannel);
        if (c.replyChannel != -1) {
            EXPECT_EQ(r.payload, c.reply);
        }
    }
}

TEST_F(WyndleChannels, AFactoryFreshControllerHoldsTwoShortPrograms) {
    // The factory lengths are 250 and 150, and the reads near their ends compare against fixed
    // sample bytes.
    EXPECT_EQ(AskOne(178, {0}).payload, (Bytes{0, 250, 0}));
    EXPECT_EQ(AskOne(178, {1}).payload, (Bytes{1, 150, 0}));
    EXPECT_EQ(AskOne(179, {0, 124, 0, 2}).payload, (Bytes{0, 124, 0, 255, 255}));
    EXPECT_EQ(AskOne(179, {1, 24, 0, 2}).payload, (Bytes{1, 24, 0, 255, 0}));
    EXPECT_EQ(AskOne(183, {}).payload, (Bytes{0}));
    EXPECT_EQ(sim().memory_size(location_), static_cast<int32_t>(layout::kMemorySize));
}

TEST_F(WyndleChannels, WritesAProgramAndTheReceiverNumber) {
    SeedProgram(0, Ramp(5));
    // Channel 180 announces program 0's length of 33 and is acknowledged on 52. Channel 181 writes
    // samples from an offset and is acknowledged on 53; 182 is acknowledged on 54.
    EXPECT_EQ(AskOne(180, {0, 33, 0}).channel, 52);
    Bytes block{0, 0, 0};
    Bytes samples(32, 7);
    block.insert(block.end(), samples.begin(), samples.end());
    EXPECT_EQ(AskOne(181, block).channel, 53);
    // The sample past the announced length is not kept.
    EXPECT_EQ(AskOne(181, {0, 32, 0, 9, 200}).channel, 53);
    EXPECT_EQ(AskOne(182, {0}).channel, 54);

    EXPECT_EQ(Memory(layout::LengthOffset(0), 2), (Bytes{33, 0}));
    Bytes expected(32, 7);
    expected.push_back(9);
    expected.push_back(0);
    EXPECT_EQ(Memory(layout::SamplesOffset(0), 34), expected);
    EXPECT_EQ(Memory(layout::LengthOffset(1), 2), (Bytes{0, 0})) << "program 2 is untouched";

    // Channel 184 sets the settings byte to 2 and is acknowledged on 56; 183 then reports it.
    EXPECT_EQ(AskOne(184, {2}).channel, 56);
    const Received settings = AskOne(183, {});
    EXPECT_EQ(settings.channel, 55);
    EXPECT_EQ(settings.payload, (Bytes{2}));
    EXPECT_EQ(AskOne(184, {}).channel, -1) << "a write of the settings needs the number";
}

TEST_F(WyndleChannels, TheStateFolderKeepsProgramsAndSettingsBetweenRuns) {
    qvtest::TempDir state;
    Plug("wyndle", state.path().string());
    location_ = OpenOnly();
    // Program 1 gets length 3 and samples 10, 20, 30, and the settings become 1, all through
    // requests rather than seeding.
    AskOne(180, {1, 3, 0});
    AskOne(181, {1, 0, 0, 10, 20, 30});
    AskOne(182, {1});
    AskOne(184, {1});
    QVLib::CloseDevice();

    // The reset reloads the chip from the folder, and the memory keeps its full layout size.
    Plug("wyndle", state.path().string());
    location_ = OpenOnly();
    EXPECT_EQ(AskOne(178, {1}).payload, (Bytes{1, 3, 0}));
    EXPECT_EQ(AskOne(179, {1, 0, 0, 3}).payload, (Bytes{1, 0, 0, 10, 20, 30}));
    EXPECT_EQ(AskOne(183, {}).payload, (Bytes{1}));
    EXPECT_EQ(sim().memory_size(location_), static_cast<int32_t>(layout::kMemorySize));
}

TEST_F(WyndleChannels, FaultsChangeTheNthReplyOnTheirChannel) {
    SeedProgram(0, Ramp(10));
    struct Case {
        int32_t kind;
        std::vector<Received> replies;
    };
    // This is the clean reply to reading two samples at offset 2 of Ramp(10): program 0, offset
    // {2, 0}, then samples 3 and 4.
    const Bytes good{0, 2, 0, 3, 4};
    const Case cases[] = {
        {D2XXSIM_WYNDLE_REPLY_WRONG_PROGRAM, {{51, {1, 2, 0, 3, 4}}}},
        {D2XXSIM_WYNDLE_REPLY_WRONG_OFFSET, {{51, {0, 3, 0, 3, 4}}}},
        {D2XXSIM_REPLY_SHORT, {{51, {0, 2, 0, 3}}}},
        {D2XXSIM_REPLY_LONG, {{51, {0, 2, 0, 3, 4, 0x5A}}}},
        {D2XXSIM_REPLY_DROP, {}},
        {D2XXSIM_REPLY_CORRUPT, {}},
        {D2XXSIM_REPLY_DUPLICATE, {{51, good}, {51, good}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // The second read is the one hit; a length request between does not count.
        devices.FaultReply(location_, 51, 2, c.kind);
        EXPECT_EQ(AskOne(179, {0, 2, 0, 2}).payload, good);
        EXPECT_EQ(AskOne(178, {0}).payload, (Bytes{0, 10, 0}));
        EXPECT_EQ(Ask(179, {0, 2, 0, 2}), c.replies);
        EXPECT_EQ(AskOne(179, {0, 2, 0, 2}).payload, good) << "a fault hits one reply";
    }
    // Kind PRODUCT + 2 is refused on this product.
    EXPECT_EQ(sim().fault_channel(location_, 51, 1, D2XXSIM_REPLY_PRODUCT + 2, 0), 0) << "no such kind";
}

TEST_F(WyndleChannels, FaultsBelongToTheirChip) {
    SeedProgram(0, Ramp(10));
    const uint32_t other = devices.Attach("wyndle");
    // Both chips get a drop on their first length reply, on channel 50.
    devices.FaultReply(location_, 50, 1, D2XXSIM_REPLY_DROP);
    devices.FaultReply(other, 50, 1, D2XXSIM_REPLY_DROP);

    // Unplugged and plugged in again, the chip comes back with its memory but without the faults;
    // the other chip keeps its own.
    devices.Detach(location_);
    QVLib::CloseDevice();
    ASSERT_EQ(devices.Attach("wyndle", location_), location_);
    QVLib::EnumerateDevices();
    ASSERT_EQ(QVLib::OpenDevice(0), -1);
    EXPECT_EQ(AskOne(178, {0}).payload, (Bytes{0, 10, 0}));
    EXPECT_EQ(sim().Line(location_).open, 1);
    // The other chip kept its fault: its first length reply is dropped, and its second arrives on
    // channel 50.
    ASSERT_EQ(QVLib::OpenDevice(1), -1);
    EXPECT_EQ(AskOne(178, {0}).channel, -1);
    EXPECT_EQ(AskOne(178, {0}).channel, 50);
}

TEST_F(WyndleChannels, TheEarlierFaultCallMapsOntoTheChipsFaults) {
    SeedProgram(0, Ramp(10));
    d2xxsim::WyndleClient wyndle;
    // The older fault call returns 1 when it takes the fault. Its wrong-offset kind makes the read
    // report offset 3 instead of 2.
    ASSERT_EQ(wyndle.fault(location_, 51, 1, D2XXSIM_WYNDLE_WRONG_OFFSET), 1);
    EXPECT_EQ(AskOne(179, {0, 2, 0, 2}).payload, (Bytes{0, 3, 0, 3, 4}));
    ASSERT_EQ(wyndle.fault(location_, 50, 1, D2XXSIM_WYNDLE_DROP), 1);
    EXPECT_EQ(AskOne(178, {0}).channel, -1);

    // Clearing forgets what is pending; bad arguments and other chips are refused.
    ASSERT_EQ(wyndle.fault(location_, 51, 1, D2XXSIM_WYNDLE_DROP), 1);
    // All zeros clears the pending faults, so the drop set just before never fires.
    ASSERT_EQ(wyndle.fault(location_, 0, 0, 0), 1);
    EXPECT_EQ(AskOne(179, {0, 2, 0, 2}).payload, (Bytes{0, 2, 0, 3, 4}));
    // Each of these is refused with 0: channel 57, a reply number of 0, kind 99, a lumet chip, and
    // a location with no chip.
    EXPECT_EQ(wyndle.fault(location_, 57, 1, D2XXSIM_WYNDLE_DROP), 0);
    EXPECT_EQ(wyndle.fault(location_, 51, 0, D2XXSIM_WYNDLE_DROP), 0);
    EXPECT_EQ(wyndle.fault(location_, 51, 1, 99), 0);
    const uint32_t lumet = devices.Attach("lumet");
    EXPECT_EQ(wyndle.fault(lumet, 51, 1, D2XXSIM_WYNDLE_DROP), 0);
    EXPECT_EQ(wyndle.fault(0x7777, 51, 1, D2XXSIM_WYNDLE_DROP), 0);
}

}  // namespace
