// The "Program" and "Dump EEROM" commands end to end: the editor's track view and settings, the real
// link and libQVLib.so, and the simulated Lumet, which stages what it receives and commits it at the
// end request.

#include <QCoreApplication>
#include <chrono>
#include <thread>

#include "app/core/top_level.h"
#include "app/history/history.h"
#include "app/lighting_editor/programmer/lumet_device_commands.h"
#include "app/lighting_editor/programmer/tests/programmer_fixture.h"
#include "app/lighting_editor/tracks/lumet_scrollable_tracks.h"
#include "app/lighting_editor/tracks/lumet_track.h"
#include "platform/d2xxsim/lumet_device.h"
#include "tools/testsupport/first_event.h"

namespace lumettest {
namespace {

namespace layout = d2xxsim::lumet;

// Runs the commands on the real link and the simulated controller. Unlike the device-command
// tests, the commands here are a plain member, connected to the link once in SetUp.
class EndToEnd : public ProgrammerFixture {
  protected:
    void SetUp() override {
        ProgrammerFixture::SetUp();
        commands.SetDebugger(&debugger);
        // What the interface object does for the hosted editor: every packet the link raises goes to it.
        QObject::connect(&QVComm::CommLink(), &QVCommLink::PacketReceived, &commands,
                         [this](QVPacket& packet) { commands.ProcessPacket(packet); });
    }

    // Runs the "Program" command; the window it showed.
    LumetProgramming* Program(const LumetProgramTracks& tracks) {
        commands.ProgramController(form.get(), tracks, settings.tripPoints, settings.hysteresis,
                                   settings.maxCurrents, settings.noSignalTracks, settings.turnOffPoints);
        // When the command returns, the run has ended and the commands have dropped their
        // programmer.
        EXPECT_EQ(commands.QVProgrammer(), nullptr);
        return LastWindow();
    }

    // The view, on history, holds the program in its twelve tracks.
    static void FillView(LumetScrollableTracks& view, History& history, const LumetProgramTracks& program) {
        // The view needs its history before tracks are added. Track numbers start at 1, so
        // program[t] goes to track t + 1.
        view.Initialize(&history);
        view.SetTrackCount(12);
        for (size_t t = 0; t < program.size(); ++t) {
            for (const LumetProgramSegment& segment : program[t]) {
                view.track(static_cast<int32_t>(t) + 1)->AddTrack(segment.time, segment.brightness);
            }
        }
    }

    LumetProgramming* LastWindow() const {
        const QList<LumetProgramming*> windows = form->findChildren<LumetProgramming*>();
        return windows.isEmpty() ? nullptr : windows.back();
    }

    // Copies length bytes from offset; offset + length must stay within memory.
    Bytes Slice(const Bytes& memory, uint32_t offset, size_t length) const {
        return Bytes(memory.begin() + offset, memory.begin() + offset + static_cast<long>(length));
    }

    // The controller's committed memory holds the program.
    void ExpectCommitted(const Expected& expected) {
        // Compares each region of the committed memory with what Expected derives from the same
        // program and settings. The block count is a single byte, equal to the number of time
        // codes, one per block.
        const Bytes memory = devices.Memory(location);
        ASSERT_EQ(memory.size(), layout::kMemorySize);
        EXPECT_EQ(Slice(memory, layout::kTimeCodes, expected.times.size()), expected.times);
        EXPECT_EQ(Slice(memory, layout::kBrightnessCodes, expected.brightness.size()), expected.brightness);
        EXPECT_EQ(Slice(memory, layout::kTopFirstBlocks, 6), expected.topFirst);
        EXPECT_EQ(memory[layout::kBlockCount], expected.times.size());
        EXPECT_EQ(Slice(memory, layout::kBottomFirstBlocks, 6), expected.bottomFirst);
        EXPECT_EQ(Slice(memory, layout::kNoSignal, 6), expected.noSignal);
        EXPECT_EQ(Slice(memory, layout::kHysteresis, 6), expected.hysteresis);
        EXPECT_EQ(Slice(memory, layout::kTurnOffPoints, 6), expected.turnOff);
        EXPECT_EQ(Slice(memory, layout::kTripPoints, 6), expected.trips);
    }

    // This is the shared end of every finished run, whatever its outcome: the status text, OK
    // enabled, the hourglass off and the link released.
    void ExpectOutcome(LumetProgramming* window, const QString& status) {
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->Status()->text(), status);
        EXPECT_TRUE(window->OKButton()->isEnabled());
        EXPECT_FALSE(PromptService::Current().Hourglass());
        ExpectLinkReleased();
    }

    // A program of n blocks in the first tracks (up to 36 segments each), the others empty.
    static LumetProgramTracks Blocks(size_t n) {
        LumetProgramTracks tracks;
        size_t left = n - 12;  // every track takes one block at least
        for (size_t t = 0; t < tracks.size() && left > 0; ++t) {
            const size_t count = std::min<size_t>(left + 1, 36);
            for (size_t i = 0; i < count; ++i) {
                // The times run from 0.01 s to 2.50 s and the brightness from 0 to 100, so every
                // segment stays within what the codes accept.
                tracks[t].push_back({0.01 * static_cast<double>(1 + (t * 31 + i * 7) % 250),
                                     static_cast<int32_t>((t * 17 + i * 3) % 101)});
            }
            // The first segment of a track is its minimum block, so only the others reduce left.
            left -= count - 1;
        }
        return tracks;
    }

    LumetDeviceCommands commands;
};

TEST_F(EndToEnd, ATwelveBlockProgramFromTheTrackViewIsCommittedAndTheDeviceReset) {
    History history;
    LumetScrollableTracks view(form.get());
    const LumetProgramTracks program = OneSegmentPerTrack();
    FillView(view, history, program);
    // Reset pulses are counted from here, so only this run's pulses are checked.
    const uint32_t resetsBefore = devices.Line(location).resetPulses;

    commands.ProgramController(form.get(), view, settings.tripPoints, settings.hysteresis,
                               settings.maxCurrents, settings.noSignalTracks, settings.turnOffPoints);
    LumetProgramming* window = LastWindow();
    ExpectOutcome(window, QStringLiteral("Programming complete."));
    EXPECT_EQ(window->ProgressBar()->value(), 100);
    EXPECT_EQ(window->SegmentsUsedLabel()->text(), QStringLiteral("12"));
    // 12 of the controller's 106 blocks is 11.32 %, shown with one decimal.
    EXPECT_EQ(window->MemoryInUseLabel()->text(), QStringLiteral("11.3%"));

    const Expected expected(program, settings);
    EXPECT_EQ(ProgrammerRequests(), expected.Requests());
    // Twelve one-segment tracks give twenty requests, the same as the programmer tests build by
    // hand.
    EXPECT_EQ(ProgrammerRequests().size(), 20u);
    EXPECT_EQ(DeviceLog().back(), (Request{127, {}})) << "the link let the device go";
    // The device is reset exactly once per completed run.
    EXPECT_EQ(devices.Line(location).resetPulses, resetsBefore + 1);
    ExpectCommitted(expected);
}

// A run sends the program as it was when it started: what changes while its window is drawn (the
// events taken then may open another document) reaches neither the requests nor the controller. The
// link counts the run as a running command from before its window opens until it has ended.
TEST_F(EndToEnd, TheRunSendsTheProgramAsItWasWhenItStarted) {
    History history;
    LumetScrollableTracks view(form.get());
    const LumetProgramTracks program = OneSegmentPerTrack();
    FillView(view, history, program);
    const Settings started = settings;
    // The same check runs twice: once reading the segments from the track view, once with the
    // segments passed in directly.
    for (const bool fromView : {false, true}) {
        SCOPED_TRACE(fromView ? "from the track view" : "segments given");
        Plug("lumet");
        // The previous pass filled every setting with 10, so the settings at the start are
        // restored.
        settings = started;
        LumetProgramTracks given = program;
        bool runningWhenDrawn = false;
        // The callback runs at the first Show of a programming window, which happens inside the
        // events taken while the window is drawn before the run. The run has already begun but has
        // sent nothing yet.
        qvtest::AtFirstEvent<LumetProgramming> drawn(QEvent::Show, [&] {
            // The run counts as a running command only while it is not at top level.
            runningWhenDrawn = !TopLevel::AtTopLevel();
            if (fromView) {
                view.track(1)->AddTrack(2.5, 100);
            } else {
                given[0].push_back({2.5, 100});
            }
            for (LumetChannelValues* values :
                 {&settings.tripPoints, &settings.hysteresis, &settings.maxCurrents, &settings.noSignalTracks,
                  &settings.turnOffPoints}) {
                // Each of the five setting tables becomes all 10s, which differs from the settings
                // the run was started with.
                values->fill(10);
            }
        });
        if (fromView) {
            commands.ProgramController(form.get(), view, settings.tripPoints, settings.hysteresis,
                                       settings.maxCurrents, settings.noSignalTracks, settings.turnOffPoints);
        } else {
            commands.ProgramController(form.get(), given, settings.tripPoints, settings.hysteresis,
                                       settings.maxCurrents, settings.noSignalTracks, settings.turnOffPoints);
        }
        // Without this, the later checks would pass even if nothing had changed during the
        // drawing.
        ASSERT_TRUE(drawn.Ran());
        EXPECT_TRUE(runningWhenDrawn);
        // Once the command returns, the run no longer counts as running.
        EXPECT_TRUE(TopLevel::AtTopLevel());
        ExpectOutcome(LastWindow(), QStringLiteral("Programming complete."));
        // The expectation is built from the program and settings as they were before the changes,
        // so any change that leaked in would show.
        const Expected expected(program, started);
        EXPECT_EQ(ProgrammerRequests(), expected.Requests());
        ExpectCommitted(expected);
    }
}

TEST_F(EndToEnd, LongTracksGoInRequestsOfEighteenBlocksUpToTheControllersLimit) {
    struct Case {
        const char* name;
        LumetProgramTracks tracks;
        size_t blocks;
    };
    LumetProgramTracks twenty;
    // Twenty segments on the first track plus eleven empty tracks give 31 blocks.
    twenty[0].assign(20, LumetProgramSegment{0.29, 50});
    const std::vector<Case> cases{{"twenty segments", twenty, 31}, {"106 blocks", Blocks(106), 106}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Plug("lumet");
        LumetProgramming* window = Program(c.tracks);
        ExpectOutcome(window, QStringLiteral("Programming complete."));
        const Expected expected(c.tracks, settings);
        // Confirms that the case's own block count matches what Expected derives from its tracks.
        ASSERT_EQ(expected.times.size(), c.blocks);
        const std::vector<Request> sent = ProgrammerRequests();
        EXPECT_EQ(sent, expected.Requests());
        EXPECT_EQ(window->SegmentsUsedLabel()->text(), QString::number(c.blocks));
        ExpectCommitted(expected);
    }
    // The track of twenty: one request of 18 triples and one of 2.
    const Expected twentyExpected(twenty, settings);
    // The payload is one kind byte plus 18 triples of three bytes each; the remaining 2 segments
    // take 1 + 6 bytes.
    EXPECT_EQ(twentyExpected.Requests()[1].payload.size(), 1u + 54u);
    EXPECT_EQ(twentyExpected.Requests()[2].payload.size(), 1u + 6u);
}

TEST_F(EndToEnd, AProgramOfMoreThan106BlocksSendsNothing) {
    // The memory is kept to show that a refused program leaves the controller untouched.
    const Bytes before = devices.Memory(location);
    LumetProgramming* window = Program(Blocks(107));
    ExpectOutcome(window, QStringLiteral("The Lumet controller can only hold 106 segments."));
    EXPECT_EQ(window->SegmentsUsedLabel()->text(), QStringLiteral("107"));
    // The count that exceeds the limit is drawn in red.
    EXPECT_EQ(window->SegmentsUsedLabel()->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    EXPECT_EQ(window->SegmentLimitLabel()->text(), QStringLiteral("106"));
    // 107 / 106 is 100.94 %, shown as 100.9%.
    EXPECT_EQ(window->MemoryInUseLabel()->text(), QStringLiteral("100.9%"));
    EXPECT_EQ(window->ProgressBar()->value(), 0);
    EXPECT_TRUE(ProgrammerRequests().empty());
    EXPECT_EQ(devices.Memory(location), before);
}

TEST_F(EndToEnd, RepliesLostRefusedOrGarbledAreRetriedAndWrongOrShortOnesFailTheRun) {
    struct Fault {
        uint32_t nth;
        int32_t kind;
    };
    struct Case {
        const char* name;
        std::vector<Fault> faults;  // on the replies of channel 20
        bool completes;
    };
    // The nth field counts replies on the reply channel. Up to three lost replies in a row are
    // retried; the fourth ends the run. Corrupted, refused and bad-checksum replies are also
    // retried. A wrong kind or a short reply fails at once.
    const std::vector<Case> cases{
        {"three lost", {{1, D2XXSIM_REPLY_DROP}, {2, D2XXSIM_REPLY_DROP}, {3, D2XXSIM_REPLY_DROP}}, true},
        {"four lost",
         {{1, D2XXSIM_REPLY_DROP}, {2, D2XXSIM_REPLY_DROP}, {3, D2XXSIM_REPLY_DROP}, {4, D2XXSIM_REPLY_DROP}},
         false},
        {"a corrupted frame", {{5, D2XXSIM_REPLY_CORRUPT}}, true},
        {"refused", {{2, D2XXSIM_LUMET_REFUSED}, {3, D2XXSIM_LUMET_REFUSED}}, true},
        {"bad checksums", {{2, D2XXSIM_LUMET_BAD_CHECKSUM}, {4, D2XXSIM_LUMET_BAD_CHECKSUM}}, true},
        {"wrong kind", {{2, D2XXSIM_LUMET_WRONG_KIND}}, false},
        {"short", {{2, D2XXSIM_REPLY_SHORT}}, false},
    };
    const LumetProgramTracks program = OneSegmentPerTrack();
    const Expected expected(program, settings);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Plug("lumet");
        for (const Fault& f : c.faults) {
            devices.FaultReply(location, LumetProgrammer::kReplyChannel, f.nth, f.kind);
        }
        LumetProgramming* window = Program(program);
        const std::vector<Request> sent = ProgrammerRequests();
        if (c.completes) {
            ExpectOutcome(window, QStringLiteral("Programming complete."));
            ExpectCommitted(expected);
            // Every request went, some of them more than once.
            EXPECT_EQ(sent.size(), 20u + c.faults.size());
        } else {
            ExpectOutcome(window, QStringLiteral("Programming failed."));
            // The freshly plugged controller's memory is all zeros, so any commit would show.
            EXPECT_EQ(devices.Memory(location), Bytes(layout::kMemorySize, 0)) << "nothing was committed";
            // Four lost replies mean the start request was sent four times. A fault on the second
            // reply means only the start request and the first segment request went out.
            EXPECT_EQ(sent.size(), c.faults.size() == 4 ? 4u : 2u) << "a wrong or short reply fails at once";
        }
    }
}

TEST_F(EndToEnd, AReplyDelayedPastTheTimeOutNeitherFailsNorSkipsARequest) {
    // The controller's delay runs on the real clock: so does the programmer here.
    qvclock::SteadyClock steady;
    // The simulated controller delays its reply in real time, so the programmer's time-outs must
    // measure real time as well.
    qvclock::ScopedClock realTime(steady);
    // The second reply arrives 250 ms after the reply window has closed, so the programmer has
    // already resent that request.
    devices.FaultReply(location, LumetProgrammer::kReplyChannel, 2, D2XXSIM_REPLY_DELAY,
                       LumetProgrammer::kReplyWindowMs + 250);
    const LumetProgramTracks program = OneSegmentPerTrack();
    LumetProgramming* window = Program(program);
    ExpectOutcome(window, QStringLiteral("Programming complete."));
    const Expected expected(program, settings);
    ExpectCommitted(expected);
    std::vector<Request> requests = expected.Requests();
    // The resent request appears twice in a row, and the late reply is not counted for the request
    // after it.
    requests.insert(requests.begin() + 1, requests[1]);  // the block request whose reply was late, twice
    EXPECT_EQ(ProgrammerRequests(), requests);
}

TEST_F(EndToEnd, ARunDuringWhichTheControllerLostContactFailsAndCommitsNothingOfIt) {
    // The controller stays away on the real clock: so does the programmer here.
    qvclock::SteadyClock steady;
    qvclock::ScopedClock realTime(steady);
    const LumetProgramTracks program = OneSegmentPerTrack();
    // After its fifth reply the controller loses its power, and the chip its contact, for so long.
    for (const uint32_t awayMs : {300u, 0u}) {
        SCOPED_TRACE(awayMs);
        Plug("lumet");
        const Bytes before = devices.Memory(location);
        // The contact is lost after the fifth reply on the reply channel, in the middle of the
        // run, before the end request that would commit it.
        devices.LoseContact(location, LumetProgrammer::kReplyChannel, 5, awayMs);
        LumetProgramming* window = Program(program);
        // The controller is back before it is looked at.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // The controller returns on the real clock. The loop polls every 5 ms, for at most 30 s,
        // until the location is listed again.
        while (devices.Locations().empty() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // The same single location is back, so its memory can be compared.
        ASSERT_EQ(devices.Locations(), std::vector<uint32_t>{location});
        ExpectOutcome(window, QStringLiteral("Programming failed."));
        EXPECT_TRUE(HasLine(QStringLiteral("Disconnected.")));
        // The simulated controller only stages what it receives until the end request, so a broken
        // run leaves its memory as it was.
        EXPECT_EQ(devices.Memory(location), before) << "nothing of the broken run was committed";
    }
}

TEST_F(EndToEnd, TheDumpWritesTheControllersMemoryInSevenLines) {
    // A program is written first so the dump has known contents. Its lines are then cleared,
    // leaving only the dump's output.
    Program(OneSegmentPerTrack());
    const Bytes memory = devices.Memory(location);
    lines.clear();
    commands.DumpEeprom();
    // Writes length bytes from offset as decimal numbers separated by spaces, the way the dump
    // writes them.
    auto text = [&](uint32_t offset, size_t length) {
        QStringList numbers;
        for (uint8_t byte : Slice(memory, offset, length)) {
            numbers.append(QString::number(byte));
        }
        return numbers.join(QLatin1Char(' '));
    };
    const std::vector<QString> dump{
        QStringLiteral("programT: ") + text(layout::kTimeCodes, layout::kBlocks),
        QStringLiteral("programH: ") + text(layout::kTopFirstBlocks, 7),
        QStringLiteral("programL: ") + text(layout::kBottomFirstBlocks, 6),
        QStringLiteral("program: ") + text(layout::kBrightnessCodes, layout::kBlocks),
        QStringLiteral("hysteresis: ") + text(layout::kHysteresis, 6),
        QStringLiteral("defaults: ") + text(layout::kNoSignal, 6),
        QStringLiteral("turnoffpoints: ") + text(layout::kTurnOffPoints, 6)};
    std::vector<QString> written;
    // Only the connect line and the dump lines are kept, in the order written, so other debug
    // lines do not matter.
    for (const QString& line : lines) {
        if (line == QStringLiteral("Connected. Requesting EEPROM.") ||
            std::find(dump.begin(), dump.end(), line) != dump.end()) {
            written.push_back(line);
        }
    }
    std::vector<QString> wanted{QStringLiteral("Connected. Requesting EEPROM.")};
    wanted.insert(wanted.end(), dump.begin(), dump.end());
    EXPECT_EQ(written, wanted);
    // The first six bytes are the top-first blocks of twelve one-segment tracks (0 to 10 in steps
    // of 2). The seventh is 12, the program's block count.
    EXPECT_EQ(text(layout::kTopFirstBlocks, 7), QStringLiteral("0 2 4 6 8 10 12"));
    ExpectLinkReleased();
}

TEST_F(EndToEnd, TheProgramSurvivesARestartOfTheController) {
    // The controller keeps its state in this directory, so plugging it in again with the same path
    // restores the memory.
    qvtest::TempDir state;
    Plug("lumet", state.path().string());
    const LumetProgramTracks program = Blocks(40);
    ExpectOutcome(Program(program), QStringLiteral("Programming complete."));
    // The device is closed between the run and the second plugging, as a restart would do.
    QVLib::CloseDevice();
    Plug("lumet", state.path().string());
    ExpectCommitted(Expected(program, settings));
}

}  // namespace
}  // namespace lumettest
