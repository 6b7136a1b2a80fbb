// The PWM editor's device commands against the simulated Wyndle, without the editor: the requests on
// the wire, the replies taken and dropped, the messages, and what the editor is told to show.

#include <algorithm>
#include <functional>
#include <utility>

#include "app/pwm_editor/tests/editor_fixture.h"
#include "app/pwm_editor/wyndle_device_commands.h"

namespace {

using namespace pwmtest;

// Message when a block reply never comes.
const QString kTimedOut = QStringLiteral("Download timed out.");
// Message when the length reply never comes.
const QString kLengthTimedOut = QStringLiteral("Download timed out while getting length.");

// Request 179 carries the program, the offset low byte first, then the count in one byte: offset
// 300 becomes 44 and 1.
Request BlockRequest(int program, int offset, int count) {
    return {179,
            {static_cast<uint8_t>(program), static_cast<uint8_t>(offset % 256),
             static_cast<uint8_t>(offset / 256), static_cast<uint8_t>(count)}};
}

// Copies the samples one by one into the buffer that Upload takes.
QVBuffer Buffer(const Bytes& samples) {
    QVBuffer buffer;
    for (uint8_t s : samples) {
        buffer.Append(s);
    }
    return buffer;
}

// What the commands told the editor, recorded in place of one.
struct Shown {
    std::vector<int32_t> emptied;  // the programs a download emptied, each time
    // Every sample SampleReceived delivered, emptied again when a download empties the program.
    Bytes samples;
    // One (done, total) pair per ProgressChanged.
    std::vector<std::pair<int32_t, int32_t>> progress;
    // How many times CommandEnded was emitted.
    int ended = 0;
    // The receiver numbers delivered by SettingsRead.
    std::vector<int32_t> settings;
};

class DeviceCommands : public WyndleFixture {
  protected:
    void SetUp() override {
        WyndleFixture::SetUp();
        commands = std::make_unique<WyndleDeviceCommands>();
        WyndleDeviceCommands* c = commands.get();
        // onSample runs after each recorded sample, so a test can act in the middle of a download.
        QObject::connect(c, &WyndleDeviceCommands::SampleReceived, [this](uint8_t sample) {
            shown.samples.push_back(sample);
            if (onSample) {
                onSample();
            }
        });
        QObject::connect(c, &WyndleDeviceCommands::ProgressChanged,
                         [this](int32_t done, int32_t total) { shown.progress.emplace_back(done, total); });
        QObject::connect(c, &WyndleDeviceCommands::SettingsRead,
                         [this](int32_t receiver) { shown.settings.push_back(receiver); });
        QObject::connect(c, &WyndleDeviceCommands::CommandEnded, [this] { ++shown.ended; });
        // What the interface object does for the hosted editor: every packet the link raises goes to it.
        QObject::connect(&QVComm::CommLink(), &QVCommLink::PacketReceived, commands.get(),
                         [this](QVPacket& packet) { commands->ProcessPacket(packet); });
    }

    void TearDown() override {
        // The commands go first, which also drops their packet connection before the base fixture
        // tears the link down.
        commands.reset();
        WyndleFixture::TearDown();
    }

    // Every command has ended once, with the normal pointer back.
    void ExpectEnded(int commandsRun = 1) {
        EXPECT_EQ(shown.ended, commandsRun);
        EXPECT_FALSE(PromptService::Current().Hourglass());
        EXPECT_EQ(prompts.HourglassChanges().back(), false);
    }

    // Downloads program; the program is emptied unless empties is false (the user keeps it).
    void Download(int program) {
        // The callback is called before any block request; its return decides whether the download
        // goes on, as AProgramTheUserKeepsIsNotDownloaded shows.
        commands->Download(program, [this, program] {
            shown.emptied.push_back(program);
            // Stands in for the editor emptying its copy of the program.
            if (empties) {
                shown.samples.clear();
            }
            return empties;
        });
    }

    void Upload(int program, const Bytes& samples) { commands->Upload(program, Buffer(samples)); }

    Shown shown;
    bool empties = true;
    std::function<void()> onSample;
    std::unique_ptr<WyndleDeviceCommands> commands;
};

TEST_F(DeviceCommands, DownloadsAProgramInBlocksOf128) {
    const Bytes program = MixedSamples(300);
    SeedProgram(0, program);
    Download(0);
    EXPECT_EQ(shown.samples, program);
    EXPECT_EQ(Errors(), std::vector<QString>{});
    // One length request 178 for the program, then blocks of 128, 128 and the remaining 44, since
    // 300 - 256 = 44.
    EXPECT_EQ(EditorRequests(),
              (std::vector<Request>{
                  {178, {0}}, BlockRequest(0, 0, 128), BlockRequest(0, 128, 128), BlockRequest(0, 256, 44)}));
    EXPECT_EQ(shown.emptied, std::vector<int32_t>{0});
    // Progress is reported before each block with the samples received so far; there is no final
    // entry with 300 done.
    EXPECT_EQ(shown.progress, (std::vector<std::pair<int32_t, int32_t>>{{0, 300}, {128, 300}, {256, 300}}));
    ExpectEnded();
    ExpectLinkGivenUp();

    // Offsets of 256 and more go low byte first; a second download empties the program first.
    SeedProgram(1, MixedSamples(600));
    sim.request_clear(location);
    Download(1);
    EXPECT_EQ(shown.samples, MixedSamples(600));
    const std::vector<Request> requests = EditorRequests();
    ASSERT_EQ(requests.size(), 6u);
    EXPECT_EQ(requests[0], (Request{178, {1}}));
    EXPECT_EQ(requests[3], BlockRequest(1, 256, 128));
    // Offset 256 is sent as low byte 0 and high byte 1.
    EXPECT_EQ(requests[3].payload[1], 0);
    EXPECT_EQ(requests[3].payload[2], 1);
    EXPECT_EQ(requests[5], BlockRequest(1, 512, 88));
    EXPECT_EQ(shown.emptied, (std::vector<int32_t>{0, 1}));
    ExpectEnded(2);
}

TEST_F(DeviceCommands, EmptyAndAllZeroProgramsAreEmptiedAgain) {
    struct Case {
        const char* what;
        Bytes device;
        Bytes expected;
        std::vector<int32_t> emptied;
    };
    Bytes oneNonZero(200, 0);
    oneNonZero[150] = 9;
    // A program that ends up empty or all zeros makes the download call the emptying callback a
    // second time; a program with one nonzero sample calls it once.
    const Case cases[] = {
        {"an empty program", {}, {}, {1, 1}},
        {"only zeros", Bytes(200, 0), {}, {1, 1}},
        {"one sample that is not zero keeps the zeros", oneNonZero, oneNonZero, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        prompts.Clear();
        sim.request_clear(location);
        shown = Shown();
        SeedProgram(1, c.device);
        Download(1);
        EXPECT_EQ(shown.samples, c.expected);
        EXPECT_EQ(shown.emptied, c.emptied);
        EXPECT_TRUE(Errors().empty());
        if (c.device.empty()) {
            // An empty program stops after the length request.
            EXPECT_EQ(EditorRequests(), (std::vector<Request>{{178, {1}}})) << "no block is asked for";
        }
        ExpectEnded();
        ExpectLinkGivenUp();
    }
}

TEST_F(DeviceCommands, AProgramTheUserKeepsIsNotDownloaded) {
    SeedProgram(0, MixedSamples(10));
    // Samples already in place must survive when the callback keeps them.
    shown.samples = {1, 2, 3};
    empties = false;
    Download(0);
    EXPECT_EQ(shown.samples, (Bytes{1, 2, 3}));
    EXPECT_EQ(shown.emptied, std::vector<int32_t>{0});
    // When the callback keeps the program, not even the length is asked for.
    EXPECT_TRUE(EditorRequests().empty()) << "nothing is asked for";
    EXPECT_TRUE(Errors().empty());
    ExpectEnded();
    ExpectLinkGivenUp();
}

TEST_F(DeviceCommands, FaultyRepliesEndTheDownloadKeepingWhatArrived) {
    const Bytes program = MixedSamples(300);
    struct Case {
        const char* what;
        int32_t replyChannel;
        uint32_t nth;
        int32_t kind;
        QString message;  // empty: none
        size_t kept;
        QString line;  // a debug line the dropped reply leaves; empty: none expected
    };
    // The last block of a 300-sample download holds 44 samples, so one short keeps 256 + 43 = 299;
    // a block with one sample too many has the extra one dropped and the download completes.
    const Case cases[] = {
        {"lost length", 50, 1, D2XXSIM_WYNDLE_DROP, kLengthTimedOut, 0, {}},
        {"length for the other program", 50, 1, D2XXSIM_WYNDLE_WRONG_PROGRAM, kLengthTimedOut, 0,
         "Dropped reply: 50 1 0"},
        {"length too short", 50, 1, D2XXSIM_WYNDLE_SHORT, kLengthTimedOut, 0,
         "Dropped reply: 50 too short (2 bytes)."},
        {"lost second block", 51, 2, D2XXSIM_WYNDLE_DROP, kTimedOut, 128, {}},
        {"block of the other program", 51, 1, D2XXSIM_WYNDLE_WRONG_PROGRAM, kTimedOut, 0,
         "Dropped reply: 51 DD1 1 0"},
        {"block at the wrong offset", 51, 2, D2XXSIM_WYNDLE_WRONG_OFFSET, kTimedOut, 128,
         "Dropped reply: 51 DD2 129 128"},
        {"last block one sample short", 51, 3, D2XXSIM_WYNDLE_SHORT, kTimedOut, 299, {}},
        {"block with a sample too many",
         51,
         1,
         D2XXSIM_WYNDLE_LONG,
         {},
         300,
         "Dropped reply: 51 brought 129 samples, 128 were asked for; the rest is dropped."},
        {"block sent twice",
         51,
         2,
         D2XXSIM_WYNDLE_DUPLICATE,
         {},
         300,
         "Dropped reply: 51 arrived while no request waits for it."},
    };
    // shown is not reset between cases, so the count of ended commands grows by one per case.
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        prompts.Clear();
        lines.clear();
        SeedProgram(0, program);
        // Arms exactly one fault per case.
        ASSERT_EQ(wyndle().fault(location, c.replyChannel, c.nth, c.kind), 1);
        Download(0);
        // Only the samples received before the faulty reply remain, for example 128 when the
        // second block is lost.
        EXPECT_EQ(shown.samples, Bytes(program.begin(), program.begin() + static_cast<long>(c.kept)));
        EXPECT_EQ(Errors(), c.message.isEmpty() ? std::vector<QString>{} : std::vector<QString>{c.message});
        if (!c.line.isEmpty()) {
            EXPECT_TRUE(HasLine(c.line)) << c.line.toStdString();
        }
        ExpectEnded(++run);
        ExpectLinkGivenUp();
        wyndle().fault(location, 0, 0, 0);
    }
}

TEST_F(DeviceCommands, RepliesThatComeWhenNoRequestWaitsAreDropped) {
    const Bytes program = MixedSamples(300);
    SeedProgram(0, program);
    ASSERT_EQ(wyndle().fault(location, 51, 2, D2XXSIM_WYNDLE_DROP), 1);
    Download(0);
    ASSERT_EQ(shown.samples.size(), 128u);
    prompts.Clear();
    lines.clear();

    // Each late reply is dropped with a debug line naming its channel.
    const std::vector<Request> late = LateReplies();
    for (const Request& reply : late) {
        QVPacket packet = Packet(reply.channel, reply.payload);
        commands->ProcessPacket(packet);
        EXPECT_TRUE(HasLine(
            QStringLiteral("Dropped reply: %1 arrived while no request waits for it.").arg(reply.channel)));
    }
    // Channels outside the editor's replies are not its to drop.
    for (int32_t channel : {49, 57, 126}) {
        QVPacket packet;
        packet.SetChannel(channel);
        commands->ProcessPacket(packet);
    }
    EXPECT_EQ(lines.size(), late.size());
    EXPECT_EQ(shown.samples, Bytes(program.begin(), program.begin() + 128));
    EXPECT_TRUE(shown.settings.empty());
    EXPECT_TRUE(prompts.Shown().empty());
}

TEST_F(DeviceCommands, ALostLinkEndsTheWaitAtOnce) {
    SeedProgram(0, MixedSamples(300));
    // The chip is unplugged once the second block has come.
    onSample = [this] {
        if (shown.samples.size() == 256) {
            sim.detach(location);
        }
    };
    Download(0);
    EXPECT_EQ(shown.samples.size(), 256u);
    EXPECT_EQ(Errors(), std::vector<QString>{kTimedOut});
    // After the loss the link is neither connected nor held.
    EXPECT_FALSE(QVComm::CommLink().IsConnected());
    EXPECT_FALSE(QVComm::CommLink().MaintainConnection());
    ExpectEnded();
}

TEST_F(DeviceCommands, CommandsWithoutAnAnsweringWyndle) {
    // The four commands are run against two failing setups below.
    const std::vector<std::pair<const char*, std::function<void()>>> all{
        {"download", [this] { Download(0); }},
        {"upload",
         [this] {
             Upload(1, {1, 2});
         }},
        {"read settings", [this] { commands->ReadSettings(); }},
        {"write settings", [this] { EXPECT_FALSE(commands->WriteSettings(1)); }},
    };
    // No chip at all: nothing is sent.
    Plug("");
    for (const auto& [what, command] : all) {
        SCOPED_TRACE(what);
        prompts.Clear();
        command();
        EXPECT_EQ(Errors(), std::vector<QString>{"No Wyndle is connected."});
        int32_t failed = 0;
        // SendQueue reports how many requests are queued; zero means the command never reached the
        // wire.
        EXPECT_EQ(QVLib::SendQueue(&failed), 0) << "nothing was queued";
    }
    // Each of the four commands still ends once, and the download never calls its emptying
    // callback.
    EXPECT_EQ(shown.ended, 4);
    EXPECT_TRUE(shown.emptied.empty());

    // A chip whose device never identifies itself: the connection times out, after one reset.
    for (const auto& [what, command] : all) {
        SCOPED_TRACE(what);
        // Each command gets a freshly plugged chip with the fault set, so every attempt starts
        // alike.
        Plug("wyndle");
        sim.set_faults(location, D2XXSIM_FAULT_NO_IDENTIFICATION);
        prompts.Clear();
        command();
        EXPECT_EQ(Errors(), std::vector<QString>{"Unable to connect to the Wyndle."});
        // Each connection attempt resets the line exactly once before giving up.
        EXPECT_EQ(sim.Line(location).resetPulses, 1u);
        EXPECT_TRUE(EditorRequests().empty());
        EXPECT_FALSE(QVComm::CommLink().MaintainConnection());
        EXPECT_FALSE(PromptService::Current().Hourglass());
    }
    EXPECT_TRUE(shown.emptied.empty());
}

TEST_F(DeviceCommands, UploadsAProgramInBlocksOf32) {
    const Bytes program = MixedSamples(300);
    Upload(1, program);
    EXPECT_TRUE(Errors().empty());
    EXPECT_EQ(DeviceProgram(1), program);
    const std::vector<Request> requests = EditorRequests();
    // Start, ten writes of 32 (the last holding 300 - 288 = 12 samples) and the completion make 12
    // requests.
    ASSERT_EQ(requests.size(), 12u);
    // 300 is 1 × 256 + 44, so the start request carries 44 and then 1 after the program number.
    EXPECT_EQ(requests.front(), (Request{180, {1, 44, 1}}));
    std::vector<std::pair<int32_t, int32_t>> progress;
    for (int block = 0; block < 10; ++block) {
        const int offset = 32 * block;
        Request expectedBlock{181,
                              {1, static_cast<uint8_t>(offset % 256), static_cast<uint8_t>(offset / 256)}};
        // The last block runs from 288 to 299, so std::min caps it at 300.
        for (int k = offset; k < std::min(offset + 32, 300); ++k) {
            expectedBlock.payload.push_back(program[k]);
        }
        EXPECT_EQ(requests[1 + block], expectedBlock) << "block " << block;
        // Progress is reported before each write with that write's offset.
        progress.emplace_back(offset, 300);
    }
    EXPECT_EQ(requests.back(), (Request{182, {1}}));
    EXPECT_EQ(shown.progress, progress);
    EXPECT_TRUE(shown.emptied.empty());
    EXPECT_TRUE(shown.samples.empty()) << "an upload brings nothing back";
    ExpectEnded();
    ExpectLinkGivenUp();
}

TEST_F(DeviceCommands, UploadsShortPrograms) {
    struct Case {
        const char* what;
        Bytes program;
        std::vector<Request> requests;
        Bytes device;
    };
    Bytes thirtyThree = MixedSamples(33);
    Request first{181, {0, 0, 0}};
    for (int k = 0; k < 32; ++k) {
        first.payload.push_back(thirtyThree[k]);
    }
    // An empty program is sent as one sample 0, and 33 samples go as one write of 32 and one of a
    // single sample.
    const Case cases[] = {
        {"an empty program goes as one sample 0",
         {},
         {{180, {0, 1, 0}}, {181, {0, 0, 0, 0}}, {182, {0}}},
         {0}},
        {"33 samples go in two writes",
         thirtyThree,
         {{180, {0, 33, 0}}, first, {181, {0, 32, 0, thirtyThree[32]}}, {182, {0}}},
         thirtyThree},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Seeding 7 samples first shows that the upload replaces what the device held.
        SeedProgram(0, MixedSamples(7));
        sim.request_clear(location);
        Upload(0, c.program);
        EXPECT_TRUE(Errors().empty());
        EXPECT_EQ(EditorRequests(), c.requests);
        EXPECT_EQ(DeviceProgram(0), c.device);
    }
}

TEST_F(DeviceCommands, AnUploadIsDoneOnlyWithItsOwnAcknowledgements) {
    const Bytes program = MixedSamples(70);
    struct Case {
        const char* what;
        std::vector<std::pair<int32_t, uint32_t>> duplicates;  // reply channel, nth
        int32_t dropChannel;                                   // 0: none
        QString message;
    };
    // The duplicates target channel 52, the start acknowledgement, and channel 53, the write
    // acknowledgements.
    const Case cases[] = {
        {"doubled acknowledgements are taken once", {{52, 1}, {53, 1}, {53, 3}}, 0, {}},
        {"a lost start", {}, 52, "Upload timed out while starting."},
        {"a lost write", {}, 53, "Upload timed out."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        prompts.Clear();
        // Empties the device program before each case.
        SeedProgram(0, {});
        sim.request_clear(location);
        for (const auto& [channel, nth] : c.duplicates) {
            ASSERT_EQ(wyndle().fault(location, channel, nth, D2XXSIM_WYNDLE_DUPLICATE), 1);
        }
        if (c.dropChannel != 0) {
            ASSERT_EQ(wyndle().fault(location, c.dropChannel, 1, D2XXSIM_WYNDLE_DROP), 1);
        }
        Upload(0, program);
        EXPECT_EQ(Errors(), c.message.isEmpty() ? std::vector<QString>{} : std::vector<QString>{c.message});
        if (c.message.isEmpty()) {
            EXPECT_EQ(DeviceProgram(0), program);
            // 70 samples go in writes of 32, 32 and 6, so five requests with start and completion.
            EXPECT_EQ(EditorRequests().size(), 5u) << "start, three writes, completion; no write skipped";
        }
        ExpectLinkGivenUp();
        wyndle().fault(location, 0, 0, 0);
    }
}

TEST_F(DeviceCommands, ALateAcknowledgementDoesNotCompleteTheUpload) {
    // Real time: the doubled acknowledgement of the last write must come while the completion waits.
    qvclock::SteadyClock steady;
    qvclock::ScopedClock useSteady(steady);
    // The device's replies from here: identification, 52, 53, 53 and its copy, then 54. The copy comes
    // 100 ms late and the completion is never acknowledged.
    ASSERT_EQ(wyndle().fault(location, 53, 2, D2XXSIM_WYNDLE_DUPLICATE), 1);
    ASSERT_EQ(wyndle().fault(location, 54, 1, D2XXSIM_WYNDLE_DROP), 1);
    ASSERT_EQ(sim.fault_reply(location, 5, D2XXSIM_REPLY_DELAY, 100), 1);
    Upload(0, MixedSamples(40));
    EXPECT_EQ(Errors(), std::vector<QString>{"Upload timed out during completion."});
    EXPECT_TRUE(HasLine("Dropped reply: 53 arrived while no request waits for it."));
}

TEST_F(DeviceCommands, AProgramTooLongForTheDeviceIsNotSent) {
    // A snapshot of the line counters, so the greeting count can be compared afterwards.
    const d2xxsim_line before = sim.Line(location);
    Upload(0, Bytes(65536, 3));
    EXPECT_EQ(Errors(),
              std::vector<QString>{"Program 1 has 65536 samples, more than the Wyndle can hold (65535)."});
    EXPECT_TRUE(DeviceLog().empty());
    EXPECT_EQ(sim.Line(location).hellos, before.hellos) << "the link was not even brought up";
    // The refusal comes before any command starts, so unlike the no-chip case CommandEnded is not
    // emitted.
    EXPECT_EQ(shown.ended, 0) << "no command ran";

    // The longest the device holds goes.
    const Bytes longest = MixedSamples(65535);
    prompts.Clear();
    Upload(1, longest);
    EXPECT_TRUE(Errors().empty());
    // 65535 goes as low byte 255 and high byte 255, the largest count two bytes hold.
    EXPECT_EQ(EditorRequests().front(), (Request{180, {1, 255, 255}}));
    EXPECT_EQ(DeviceProgram(1), longest);
}

TEST_F(DeviceCommands, ReadsAndWritesTheReceiverNumber) {
    const uint8_t two = 2;
    ASSERT_EQ(sim.memory_write(location, d2xxsim::wyndle::kReceiverOffset, &two, 1), 1);
    commands->ReadSettings();
    EXPECT_EQ(shown.settings, std::vector<int32_t>{2});
    EXPECT_TRUE(Errors().empty());
    // Request 183 reads the settings with an empty payload.
    EXPECT_EQ(EditorRequests(), (std::vector<Request>{{183, {}}}));
    ExpectEnded();
    ExpectLinkGivenUp();

    sim.request_clear(location);
    // WriteSettings returns true once the write is acknowledged.
    EXPECT_TRUE(commands->WriteSettings(0));
    EXPECT_TRUE(Errors().empty());
    EXPECT_EQ(EditorRequests(), (std::vector<Request>{{184, {0}}}));
    // Starts from 0xEE so that a read that fails cannot pass as the expected 0.
    uint8_t receiver = 0xEE;
    sim.memory_read(location, d2xxsim::wyndle::kReceiverOffset, &receiver, 1);
    EXPECT_EQ(receiver, 0);
    ExpectEnded(2);
    ExpectLinkGivenUp();

    // An unacknowledged write is false, after its message.
    ASSERT_EQ(wyndle().fault(location, 56, 1, D2XXSIM_WYNDLE_DROP), 1);
    EXPECT_FALSE(commands->WriteSettings(1));
    EXPECT_EQ(Errors(), std::vector<QString>{"Couldn't write controller settings."});
    ExpectEnded(3);
    ExpectLinkGivenUp();
}

TEST_F(DeviceCommands, UnansweredSettingsShowNothing) {
    for (const ReplyFault& fault : UnreadableSettings()) {
        SCOPED_TRACE(fault.what);
        prompts.Clear();
        ASSERT_EQ(wyndle().fault(location, 55, 1, fault.kind), 1);
        commands->ReadSettings();
        EXPECT_TRUE(shown.settings.empty());
        EXPECT_EQ(Errors(), std::vector<QString>{"Couldn't read controller settings."});
        ExpectLinkGivenUp();
    }
    // One of the settings faults yields a reply with no bytes at all, logged as too short.
    EXPECT_TRUE(HasLine("Dropped reply: 55 too short (0 bytes)."));
}

}  // namespace
