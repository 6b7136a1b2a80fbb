// The simulated Lumet's own channels, driven through the real libQVLib.so.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/d2xxsim/lumet_client.h"
#include "platform/d2xxsim/lumet_device.h"
#include "tools/testsupport/simulated_link.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;
namespace layout = d2xxsim::lumet;

struct Request {
    uint8_t kind;
    Bytes data;
};

// A program of one segment per track: block b holds time 10 + b and brightness 200 - b.
std::vector<Request> TwelveBlockProgram() {
    // The program opens with the start request (kind 6 with byte 255) and closes with the end
    // request (kind 6 with byte 64); only the end request commits what the others staged. Each
    // kind 5 request carries one triple of block, time and brightness, so block 3 becomes {3, 13,
    // 197}.
    std::vector<Request> requests{{6, {255}}};
    for (uint8_t b = 0; b < 12; ++b) {
        // With b at most 11 the brightness stays between 189 and 200, so the cast never wraps.
        requests.push_back({5, {b, static_cast<uint8_t>(10 + b), static_cast<uint8_t>(200 - b)}});
    }
    // Top first blocks are six block numbers followed by the count, here 12 for the twelve blocks
    // just sent; the refusal cases show the count may reach 106 while a block stops at 105.
    requests.push_back({3, {0, 2, 4, 6, 8, 10, 12}});
    // Bottom first blocks take six block numbers and no count.
    requests.push_back({4, {1, 3, 5, 7, 9, 11}});
    // Kinds 7, 2, 8 and 1 each carry six bytes, which TwelveBlockMemory places as the no-signal
    // flags, hysteresis codes, turn-off points and trip points.
    requests.push_back({7, {1, 1, 0, 1, 0, 0}});
    requests.push_back({2, {5, 5, 7, 127, 2, 0}});
    requests.push_back({8, {12, 25, 0, 255, 2, 5}});
    requests.push_back({1, {127, 127, 255, 0, 2, 5}});
    requests.push_back({6, {64}});
    return requests;
}

// The memory the controller holds once the twelve-block program is committed.
Bytes TwelveBlockMemory() {
    // The rest stays zero because a factory-fresh controller holds an all-zero memory and the
    // program touches only twelve blocks.
    Bytes memory(layout::kMemorySize, 0);
    for (uint8_t b = 0; b < 12; ++b) {
        // Each kind 5 triple is split across two tables indexed by block: the time code goes to
        // kTimeCodes + b and the brightness code to kBrightnessCodes + b.
        memory[layout::kTimeCodes + b] = static_cast<uint8_t>(10 + b);
        memory[layout::kBrightnessCodes + b] = static_cast<uint8_t>(200 - b);
    }
    // The lambda copies with no bounds check, so each offset plus its length must lie inside
    // kMemorySize.
    const auto put = [&memory](uint32_t offset, const Bytes& bytes) {
        std::copy(bytes.begin(), bytes.end(), memory.begin() + offset);
    };
    put(layout::kTopFirstBlocks, {0, 2, 4, 6, 8, 10, 12});
    put(layout::kBottomFirstBlocks, {1, 3, 5, 7, 9, 11});
    put(layout::kNoSignal, {1, 1, 0, 1, 0, 0});
    put(layout::kHysteresis, {5, 5, 7, 127, 2, 0});
    put(layout::kTurnOffPoints, {12, 25, 0, 255, 2, 5});
    // The trip points are kept in memory, although the dump has no channel for them.
    put(layout::kTripPoints, {127, 127, 255, 0, 2, 5});
    return memory;
}

// Keeps the low eight bits of the sum of the kind and every data byte. For the start request {6,
// {255}}, 6 + 255 = 261, which gives 5.
uint8_t Checksum(const Request& r) {
    unsigned sum = r.kind;
    for (uint8_t b : r.data) {
        sum += b;
    }
    return static_cast<uint8_t>(sum);
}

// Each test begins with one lumet plugged and opened, and chip_ holds its location id for the
// memory, staging and log queries.
class LumetChannels : public qvtest::SimulatedLink {
  protected:
    void SetUp() override {
        SimulatedLink::SetUp();
        Plug("lumet");
        chip_ = OpenOnly();
    }

    static void Send(const Request& r) {
        Bytes payload{r.kind};
        payload.insert(payload.end(), r.data.begin(), r.data.end());
        // The length counts the kind byte plus the data, so {6, {255}} goes out as two bytes.
        QVLib::SendPacket(148, payload.data(), static_cast<int32_t>(payload.size()));
    }

    // Sends one request and returns every packet that came back.
    std::vector<Received> Ask(const Request& r) {
        Send(r);
        return ReceiveAll();
    }

    // This is the acknowledgement on channel 20: the request's kind, then the status (1 accepted,
    // 0 refused), then the request's checksum. So Reply({6, {255}}, 1) is {20, {6, 1, 5}}.
    static Received Reply(const Request& r, uint8_t status) { return {20, {r.kind, status, Checksum(r)}}; }

    // Committed is the memory the end request writes; Staged is the copy that the start and the
    // other requests fill before that.
    Bytes Committed() { return devices.Memory(chip_); }
    Bytes Staged() { return lumet_.Staged(chip_); }

    d2xxsim::LumetClient lumet_;
    uint32_t chip_ = 0;
};

TEST_F(LumetChannels, AProgramIsStagedAndCommittedAtTheEndRequest) {
    const Bytes fresh(layout::kMemorySize, 0);
    EXPECT_EQ(Committed(), fresh) << "a factory-fresh controller holds no program";
    const std::vector<Request> program = TwelveBlockProgram();
    // The loop stops one short and holds back the end request, so the staged and committed
    // memories can be told apart.
    for (size_t i = 0; i + 1 < program.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Ask(program[i]), (std::vector<Received>{Reply(program[i], 1)}));
    }
    // Everything but the end request: staged, nothing committed.
    EXPECT_EQ(Staged(), TwelveBlockMemory());
    EXPECT_EQ(Committed(), fresh);

    EXPECT_EQ(Ask(program.back()), (std::vector<Received>{Reply(program.back(), 1)}));
    EXPECT_EQ(Committed(), TwelveBlockMemory());
    EXPECT_EQ(Staged(), TwelveBlockMemory());

    // The request log holds exactly what was sent.
    const std::vector<qvtest::DevicePacket> log = DeviceLog(chip_);
    // There is one log entry per request sent, the end request included, each on channel 148 with
    // the kind byte ahead of the data.
    ASSERT_EQ(log.size(), program.size());
    for (size_t i = 0; i < log.size(); ++i) {
        Bytes payload{program[i].kind};
        payload.insert(payload.end(), program[i].data.begin(), program[i].data.end());
        EXPECT_EQ(log[i], (qvtest::DevicePacket{148, payload})) << i;
    }

    // A new start stages from the committed program; a block changed then is committed at the end.
    Ask({6, {255}});
    Ask({5, {3, 99, 98}});
    EXPECT_EQ(Committed(), TwelveBlockMemory());
    Ask({6, {64}});
    Bytes changed = TwelveBlockMemory();
    // Block 3's time of 13 and brightness of 197 become 99 and 98.
    changed[layout::kTimeCodes + 3] = 99;
    changed[layout::kBrightnessCodes + 3] = 98;
    EXPECT_EQ(Committed(), changed);
}

TEST_F(LumetChannels, RequestsOfTheWrongLengthOrBeyondBlock105AreRefused) {
    Bytes nineteen;
    Bytes eighteen;
    // Block b is the triple {b, 1, 1}. Eighteen triples make 54 bytes and are accepted; nineteen
    // make 57 and are refused.
    for (uint8_t b = 0; b < 19; ++b) {
        const Bytes triple{b, 1, 1};
        nineteen.insert(nineteen.end(), triple.begin(), triple.end());
        if (b < 18) {
            eighteen.insert(eighteen.end(), triple.begin(), triple.end());
        }
    }
    struct Case {
        const char* what;
        Request request;
        uint8_t status;
    };
    const Case cases[] = {
        {"a kind it does not know", {9, {1, 2, 3, 4, 5, 6}}, 0},
        {"start without its byte", {6, {}}, 0},
        {"start with another byte", {6, {1}}, 0},
        {"start with two bytes", {6, {255, 0}}, 0},
        {"no blocks", {5, {}}, 0},
        {"a block cut short", {5, {1, 2}}, 0},
        {"block 106", {5, {4, 1, 1, 106, 1, 1}}, 0},
        {"block 105", {5, {105, 1, 1}}, 1},
        {"nineteen blocks", {5, nineteen}, 0},
        {"eighteen blocks", {5, eighteen}, 1},
        {"top blocks without the count", {3, {0, 2, 4, 6, 8, 10}}, 0},
        {"a top block of 106", {3, {0, 2, 4, 6, 8, 106, 106}}, 0},
        {"a count of 107", {3, {0, 2, 4, 6, 8, 10, 107}}, 0},
        {"a count of 106", {3, {0, 2, 4, 6, 8, 10, 106}}, 1},
        {"a bottom block of 106", {4, {1, 3, 5, 7, 9, 106}}, 0},
        {"five hysteresis codes", {2, {1, 2, 3, 4, 5}}, 0},
        {"seven trip points", {1, {1, 2, 3, 4, 5, 6, 7}}, 0},
        {"six no-signal flags", {7, {1, 0, 1, 0, 1, 0}}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The snapshot is taken per case because accepted cases change the staging area; only
        // refused ones must leave it as it was.
        const Bytes before = Staged();
        EXPECT_EQ(Ask(c.request), (std::vector<Received>{Reply(c.request, c.status)}));
        if (c.status == 0) {
            EXPECT_EQ(Staged(), before) << "a refused request stages nothing";
        }
    }
    // Nothing is committed without an end request, and an empty request draws no reply at all.
    EXPECT_EQ(Committed(), Bytes(layout::kMemorySize, 0));
    // An empty payload has no kind byte to acknowledge.
    QVLib::SendPacket(148, nullptr, 0);
    EXPECT_TRUE(ReceiveAll().empty());
}

TEST_F(LumetChannels, TheDumpSendsTheCommittedProgramOnSevenChannels) {
    for (const Request& r : TwelveBlockProgram()) {
        Ask(r);
    }
    // A start after the commit stages the committed program, and the block 0 change that follows
    // stays in the staging area only.
    Ask({6, {255}});
    Ask({5, {0, 1, 1}});  // staged only: not in the dump

    QVLib::SendPacket(149, nullptr, 0);
    const std::vector<Received> dump = ReceiveAll();
    const Bytes memory = TwelveBlockMemory();
    const auto part = [&memory](uint32_t offset, uint32_t length) {
        return Bytes(memory.begin() + offset, memory.begin() + offset + length);
    };
    // The dump is seven packets on channels 25 to 31 in this order. The time and brightness tables
    // come whole, blocks 0 to 105, zero past block 11.
    const std::vector<Received> expected = {
        {25, part(layout::kTimeCodes, 106)},       {26, part(layout::kTopFirstBlocks, 7)},
        {27, part(layout::kBottomFirstBlocks, 6)}, {28, part(layout::kBrightnessCodes, 106)},
        {29, part(layout::kHysteresis, 6)},        {30, part(layout::kNoSignal, 6)},
        {31, part(layout::kTurnOffPoints, 6)},
    };
    EXPECT_EQ(dump, expected);

    const uint8_t one = 1;
    QVLib::SendPacket(149, &one, 1);
    EXPECT_TRUE(ReceiveAll().empty()) << "the dump request is empty";
}

TEST_F(LumetChannels, FaultsChangeTheNthReply) {
    const Request block{5, {7, 33, 44}};
    struct Case {
        int32_t kind;
        std::vector<Received> replies;
        bool staged;
    };
    // The checksum of this block request is 5 + 7 + 33 + 44 = 89.
    const Received good = Reply(block, 1);
    // Drop and corrupt both leave the host nothing to receive. Only the refused reply leaves block
    // 7 unstaged; the other faults change the reply alone.
    const Case cases[] = {
        {D2XXSIM_REPLY_DROP, {}, true},
        {D2XXSIM_REPLY_CORRUPT, {}, true},
        {D2XXSIM_REPLY_DUPLICATE, {good, good}, true},
        {D2XXSIM_REPLY_SHORT, {{20, {5, 1}}}, true},
        {D2XXSIM_LUMET_WRONG_KIND, {{20, {6, 1, Checksum(block)}}}, true},
        {D2XXSIM_LUMET_BAD_CHECKSUM, {{20, {5, 1, static_cast<uint8_t>(Checksum(block) + 1)}}}, true},
        {D2XXSIM_LUMET_REFUSED, {Reply(block, 0)}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // Plugging again resets the simulator, so each case starts from a fresh chip without the
        // previous case's fault or staged block.
        Plug("lumet");
        chip_ = OpenOnly();
        // The second reply on channel 20 is hit: the one to the block.
        devices.FaultReply(chip_, 20, 2, c.kind);
        // The start's acknowledgement is reply 1 on channel 20, which leaves reply 2 for the
        // block.
        EXPECT_EQ(Ask({6, {255}}).size(), 1u);
        EXPECT_EQ(Ask(block), c.replies);
        EXPECT_EQ(Staged()[layout::kTimeCodes + 7], c.staged ? 33 : 0);
        // The third reply is clean, and in the refused case this repeat is what stages the block.
        EXPECT_EQ(Ask(block), (std::vector<Received>{good})) << "a fault hits one reply";
    }
}

TEST_F(LumetChannels, ADelayedReplyComesLate) {
    // Holds back the first reply on channel 20, the start's acknowledgement, by 300.
    devices.FaultReply(chip_, 20, 1, D2XXSIM_REPLY_DELAY, 300);
    const auto start = Clock::now();
    Send({6, {255}});
    std::vector<Received> replies;
    // The loop polls every 5 ms, and the 60-second bound ends it if the reply never comes, so the
    // checks below fail instead of hanging.
    while (replies.empty() && Clock::now() - start < std::chrono::seconds(60)) {
        replies = ReceiveAll();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(300));
    EXPECT_EQ(replies, (std::vector<Received>{Reply({6, {255}}, 1)}));
}

TEST_F(LumetChannels, AResetLosesWhatWasStagedAndNotCommitted) {
    Ask({6, {255}});
    Ask({5, {0, 50, 60}});
    EXPECT_EQ(Staged()[layout::kTimeCodes], 50);
    // The reset drops the staging area back to the committed all-zero memory, so the end request
    // afterwards commits nothing of block 0.
    QVLib::ResetDevice();
    EXPECT_EQ(sim().Line(chip_).resetPulses, 1u);
    EXPECT_EQ(Staged(), Committed());
    Ask({6, {64}});
    EXPECT_EQ(Committed(), Bytes(layout::kMemorySize, 0));
}

TEST_F(LumetChannels, ALostContactUnplugsTheChipOnceItsReplyIsReadAndItComesBackHavingLostWhatWasStaged) {
    for (const Request& r : TwelveBlockProgram()) {
        Ask(r);
    }
    ASSERT_EQ(Committed(), TwelveBlockMemory());
    Ask({6, {255}});
    Ask({5, {0, 50, 60}});
    const Request block{5, {1, 51, 61}};

    // Away for longer than the test: the reply still reaches the host, then the chip is gone and the
    // handle open on it fails.
    devices.LoseContact(chip_, 20, 2, 600000);
    EXPECT_EQ(Ask({5, {2, 52, 62}}), (std::vector<Received>{Reply({5, {2, 52, 62}}, 1)}));
    EXPECT_EQ(sim().chip_count(), 1) << "the first reply passes";
    EXPECT_EQ(Ask(block), (std::vector<Received>{Reply(block, 1)}));
    EXPECT_EQ(sim().chip_count(), 0);
    int32_t pending = 0;
    int32_t empty = 0;
    EXPECT_NE(QVLib::GetDeviceState(&pending, &empty), -1);
    QVLib::CloseDevice();

    // Back at once: at the same place, with its committed program and nothing staged.
    Plug("lumet");
    chip_ = OpenOnly();
    for (const Request& r : TwelveBlockProgram()) {
        Ask(r);
    }
    Ask({6, {255}});
    Ask({5, {0, 50, 60}});
    // With 0 the chip comes straight back: it is listed again at its old location, closed, with
    // its staging reset to the committed program.
    devices.LoseContact(chip_, 20, 1, 0);
    EXPECT_EQ(Ask(block), (std::vector<Received>{Reply(block, 1)}));
    EXPECT_NE(QVLib::GetDeviceState(&pending, &empty), -1) << "the handle is not the chip's any more";
    EXPECT_EQ(devices.Locations(), std::vector<uint32_t>{chip_});
    EXPECT_EQ(sim().Line(chip_).open, 0);
    EXPECT_EQ(Committed(), TwelveBlockMemory());
    EXPECT_EQ(Staged(), Committed());
    QVLib::CloseDevice();
    // Reopening finds the same location. The end request then commits a staging area that no
    // longer holds block 0's 50 and 60.
    EXPECT_EQ(OpenOnly(), chip_);
    Ask({6, {64}});
    EXPECT_EQ(Committed(), TwelveBlockMemory()) << "nothing staged before the loss is committed after it";
}

TEST_F(LumetChannels, TheStateFolderKeepsTheCommittedProgramBetweenRuns) {
    qvtest::TempDir state;
    Plug("lumet", state.path().string());
    chip_ = OpenOnly();
    for (const Request& r : TwelveBlockProgram()) {
        Ask(r);
    }
    QVLib::CloseDevice();

    // Plug resets the simulator, which reloads the committed program from the folder.
    Plug("lumet", state.path().string());
    chip_ = OpenOnly();
    EXPECT_EQ(Committed(), TwelveBlockMemory());
    QVLib::SendPacket(149, nullptr, 0);
    const std::vector<Received> dump = ReceiveAll();
    ASSERT_EQ(dump.size(), 7u);
    // The second dump packet is channel 26, the top first blocks, with the count of 12 at the end.
    EXPECT_EQ(dump[1].payload, (Bytes{0, 2, 4, 6, 8, 10, 12}));
}

TEST_F(LumetChannels, TheStagedProgramIsOnlyAnsweredForALumet) {
    const uint32_t wyndle = devices.Attach("wyndle");
    uint8_t byte = 0;
    // staged returns -1 for a chip that is not a lumet and for a location with no chip. Reading at
    // kMemorySize, just past a lumet's memory, gives 0.
    EXPECT_EQ(lumet_.staged(wyndle, 0, &byte, 1), -1);
    EXPECT_EQ(lumet_.staged(0x7777, 0, &byte, 1), -1);
    EXPECT_EQ(lumet_.staged(chip_, layout::kMemorySize, &byte, 1), 0);
}

}  // namespace
