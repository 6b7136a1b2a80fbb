// The programmer's queue, codes, replies, retries and time-outs. The programmer talks to a simulated
// Lumet through the real link; the test plays the controller's replies itself, so every reply, fault
// and time-out is exactly the one wanted.

#include <QSignalSpy>
#include <algorithm>

#include "app/history/history.h"
#include "app/lighting_editor/programmer/tests/programmer_fixture.h"
#include "app/lighting_editor/tracks/lumet_scrollable_tracks.h"
#include "app/lighting_editor/tracks/lumet_track.h"

namespace lumettest {
namespace {

// Debug texts end their lines with CR LF.
const QString kCrLf = QStringLiteral("\r\n");

// Each test builds its own programmer through Begin, with no commands object in between, and calls
// its methods directly.
class Programming : public ProgrammerFixture {
  protected:
    void TearDown() override {
        // The programmer goes first, while the fixture's link and device still exist.
        programmer.reset();
        ProgrammerFixture::TearDown();
    }

    // Starts a run. The clock moves a millisecond at every reading and otherwise only when the test
    // moves it: the programmer's Update reads it once.
    void Begin(const LumetProgramTracks& tracks) {
        // The programmer opens its window through LumetProgramming::Open. Watch records the
        // programmer's events as strings in events.
        programmer = std::make_unique<LumetProgrammer>(&LumetProgramming::Open);
        Watch(*programmer);
        programmer->BeginProgramming(form.get(), tracks, settings.tripPoints, settings.hysteresis,
                                     settings.maxCurrents, settings.noSignalTracks, settings.turnOffPoints);
    }

    // The requests the device received so far on the programmer's channel.
    std::vector<Request> Sent() {
        // Flushes the queue until SendQueue returns 0 or reports a failure, so the device log
        // holds every request before it is read.
        int32_t failed = 0;
        while (QVLib::SendQueue(&failed) != 0 && failed == 0) {
        }
        return ProgrammerRequests();
    }

    // The reply goes straight to the programmer, bypassing the link, so the test decides exactly
    // what the controller answers and when.
    void Reply(Bytes payload, int32_t channel = LumetProgrammer::kReplyChannel) {
        QVPacket packet;
        packet.SetChannel(channel);
        for (uint8_t byte : payload) {
            packet.buffer().Append(byte);
        }
        programmer->ProcessPacket(packet);
    }

    // The controller's acceptance of the request it received last.
    Bytes AcceptLast() {
        // An acceptance repeats the request's kind, then 1 for success, then the checksum of the
        // request. For the start request [6 255], that is {6, 1, 5}.
        const Request last = Sent().back();
        return {last.payload[0], 1, ChecksumOf(last)};
    }

    // Accepts every request until the run ends; the requests, in order.
    std::vector<Request> AcceptAll() {
        // Starting at the single request already sent, each pass requires exactly one unanswered
        // request. Otherwise the programmer waited before sending the next one, which would hide a
        // resend or a delay.
        for (size_t answered = Sent().size() - 1; events.back() != "ProgrammingComplete"; ++answered) {
            const std::vector<Request> sent = Sent();
            if (sent.size() != answered + 1) {
                ADD_FAILURE() << "request " << answered + 1 << " was not sent at once";
                break;
            }
            Reply(AcceptLast());
        }
        return Sent();
    }

    // Lets 751 ms pass since the last sending and checks.
    void TimeOut() {
        // The window is 750 ms, and Update's own reading adds one more millisecond.
        clock.Advance(LumetProgrammer::kReplyWindowMs);
        programmer->Update();
    }

    size_t Count(const std::string& event) const { return std::count(events.begin(), events.end(), event); }

    std::unique_ptr<LumetProgrammer> programmer;
};

TEST(LumetCodes, FollowTheControllersRoundingInSinglePrecision) {
    for (int32_t p = 0; p <= 100; ++p) {
        // Every percentage from 0 to 100 is checked against the fixture's Percent.
        EXPECT_EQ(LumetProgrammer::PercentCode(p), Percent(p)) << p;
    }
    for (int32_t hundredths = 1; hundredths <= 250; ++hundredths) {
        // Every time from 0.01 s to 2.50 s, built as a double, must map back to its own count of
        // hundredths.
        EXPECT_EQ(LumetProgrammer::TimeCode(hundredths / 100.0), hundredths) << hundredths;
    }
    struct Brightness {
        int32_t brightness, maxCurrent, code;
    };
    // Spot values: 100 % of 255 gives 255, 20 % gives 51, 0 % gives 0, and 55 % of 10 gives 5.
    for (const Brightness& b : {Brightness{50, 100, 50}, Brightness{1, 255, 2}, Brightness{100, 255, 255},
                                Brightness{0, 255, 0}, Brightness{20, 255, 51}, Brightness{55, 10, 5}}) {
        EXPECT_EQ(LumetProgrammer::BrightnessCode(b.brightness, b.maxCurrent), b.code)
            << b.brightness << " at " << b.maxCurrent;
    }
    struct Hysteresis {
        int32_t hysteresis, tripPoint, code;
    };
    // A trip point of 0 or 100 gives 0, whatever the hysteresis.
    for (const Hysteresis& h : {Hysteresis{2, 50, 5}, Hysteresis{100, 50, 127}, Hysteresis{100, 40, 102},
                                Hysteresis{100, 60, 102}, Hysteresis{3, 0, 0}, Hysteresis{3, 100, 0}}) {
        EXPECT_EQ(LumetProgrammer::HysteresisCode(h.hysteresis, h.tripPoint), h.code)
            << h.hysteresis << " around " << h.tripPoint;
    }
}

TEST(LumetTracksReading, TakesEachTracksSegmentsInOrder) {
    History history;
    LumetScrollableTracks view;
    view.Initialize(&history);
    view.SetTrackCount(12);
    view.track(1)->AddTrack(0.29, 40);
    view.track(1)->AddTrack(2.5, 100);
    view.track(12)->AddTrack(0.01, 0);
    // Track 1 becomes program[0] and track 12 becomes program[11], with each track's segments in
    // the order they were added.
    const LumetProgramTracks program = LumetProgrammer::ReadTracks(view);
    ASSERT_EQ(program[0].size(), 2u);
    EXPECT_EQ(program[0][0].time, 0.29);
    EXPECT_EQ(program[0][0].brightness, 40);
    EXPECT_EQ(program[0][1].time, 2.5);
    EXPECT_EQ(program[0][1].brightness, 100);
    ASSERT_EQ(program[11].size(), 1u);
    EXPECT_EQ(program[11][0].time, 0.01);
    for (size_t n = 1; n < 11; ++n) {
        EXPECT_TRUE(program[n].empty()) << n;
    }
}

TEST_F(Programming, TwelveBlocksGoAsTwentyRequestsInOrderAndTheDeviceIsResetAfterwards) {
    Begin(OneSegmentPerTrack());
    // The start event carries the blocks used and the controller's limit.
    ASSERT_EQ(events, (Events{"Connected", "ProgrammingStarted 12 106"}));
    EXPECT_EQ(programmer->Progress(), 0);
    EXPECT_EQ(debugTexts, QStringLiteral("Starting...") + kCrLf);

    const std::vector<Request> expected = Expected(OneSegmentPerTrack(), settings).Requests();
    // Kinds 3 and 4 carry the first blocks of the two halves of the tracks, interleaved: 0, 2, ...
    // with 12 appended, and 1, 3, ....
    EXPECT_EQ(expected[13], ProgrammerRequest(3, {0, 2, 4, 6, 8, 10, 12}));
    EXPECT_EQ(expected[14], ProgrammerRequest(4, {1, 3, 5, 7, 9, 11}));
    EXPECT_EQ(expected[16], ProgrammerRequest(2, {5, 102, 12, 25, 2, 0}));
    ASSERT_EQ(expected.size(), 20u);

    const uint32_t resetsBefore = devices.Line(location).resetPulses;
    EXPECT_EQ(AcceptAll(), expected);
    // One progress event follows each accepted request.
    EXPECT_EQ(Count("ProgressChanged"), 20u);
    EXPECT_EQ(events.back(), "ProgrammingComplete");
    EXPECT_EQ(programmer->Progress(), 100);
    ExpectLinkReleased();
    EXPECT_EQ(devices.Line(location).resetPulses, resetsBefore + 1) << "the device is reset once released";

    // A reply after the end is ignored.
    Reply({6, 1, 70});
    EXPECT_EQ(events.back(), "ProgrammingComplete");
}

TEST_F(Programming, SegmentsAreSentInBlocksOfAtMostEighteenWithinTheControllersLimit) {
    struct Case {
        const char* name;
        std::vector<size_t> segments;  // per track, channel 1 top first; missing tracks are empty
        int32_t blocks;
        std::vector<size_t> tripleCounts;  // the kind-5 requests (all of them when the program fits)
    };
    // Each segment takes one block, and an empty track takes one. For {36, 30, 31}, that is 97 + 9
    // = 106, sent as 18 + 18, 18 + 12 and 18 + 13 triples plus nine single ones.
    const std::vector<Case> cases{
        {"a track of 20", {20}, 31, {18, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
        {"exactly 106", {36, 30, 31}, 106, {18, 18, 18, 12, 18, 13, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
        {"107", {36, 30, 32}, 107, {}},
        {"all empty", {}, 12, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh device; events are cleared so the indices below start at this
        // run.
        Plug("lumet");
        events.clear();
        LumetProgramTracks tracks;
        for (size_t n = 0; n < c.segments.size(); ++n) {
            tracks[n].assign(c.segments[n], LumetProgramSegment{2.5, 100});
        }
        Begin(tracks);
        // A program fits while it uses no more than the 106 blocks of kMaxBlocks.
        const bool fits = c.blocks <= LumetProgrammer::kMaxBlocks;
        if (!fits) {
            EXPECT_EQ(events, (Events{"Connected", "ProgrammingFailedDueToCodeSpace 107 106"}));
            EXPECT_TRUE(Sent().empty()) << "nothing goes out for a program that does not fit";
            ExpectLinkReleased();
            continue;
        }
        EXPECT_EQ(events[1], "ProgrammingStarted " + std::to_string(c.blocks) + " 106");
        std::vector<size_t> tripleCounts;
        int32_t nextBlock = 0;
        for (const Request& r : AcceptAll()) {
            if (r.payload[0] != 5) {
                continue;
            }
            tripleCounts.push_back((r.payload.size() - 1) / 3);
            // The first byte of each triple is the block's number, counted on from 0 across all
            // kind-5 requests.
            for (size_t i = 1; i + 2 < r.payload.size(); i += 3) {
                EXPECT_EQ(r.payload[i], nextBlock++);
            }
        }
        EXPECT_EQ(tripleCounts, c.tripleCounts);
        EXPECT_EQ(nextBlock, c.blocks);
        // The programmer is dropped before the next case plugs a new device.
        programmer.reset();
    }
}

TEST_F(Programming, AnEmptyTrackTakesOneBlockOfASecondInTheDark) {
    LumetProgramTracks tracks = OneSegmentPerTrack();
    tracks[1].clear();
    Begin(tracks);
    const std::vector<Request> sent = AcceptAll();
    // The empty second track is block 1, sent right after the start request and the first track.
    // TimeCode gives 100 for one second, with brightness 0.
    EXPECT_EQ(sent[2], ProgrammerRequest(5, {1, 100, 0}));
    // An empty track still takes a single block, so the first-block table is unchanged.
    EXPECT_EQ(sent[13], ProgrammerRequest(3, {0, 2, 4, 6, 8, 10, 12}));
}

TEST_F(Programming, RepliesAreCheckedAgainstTheRequestAtTheHead) {
    struct Case {
        const char* name;
        int32_t channel;
        // The checksum of [6 255] is 5, so {6, 1, 5} is the correct acceptance.
        Bytes reply;  // to the start request [6 255], whose checksum is 5
        bool resent;
        bool failed;
        QString debug;
    };
    const std::vector<Case> cases{
        {"accepted with more bytes", 20, {6, 1, 5, 9}, false, false, QString()},
        {"another channel", 21, {6, 1, 5}, false, false, QString()},
        {"bad checksum",
         20,
         {6, 1, 4},
         true,
         false,
         QStringLiteral("FAILURE! Invalid data: expected 5, not 4.") + kCrLf},
        {"refused", 20, {6, 0, 5}, true, false, QStringLiteral("ERROR! Explicit failure to set.") + kCrLf},
        {"wrong kind", 20, {5, 1, 5}, false, true, QStringLiteral("FAILURE! Wrong kind.") + kCrLf},
        {"short", 20, {6, 1}, false, true, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Plug("lumet");
        events.clear();
        Begin(OneSegmentPerTrack());
        // The texts of the start are cleared so that only what the reply causes is compared.
        debugTexts.clear();
        Reply(c.reply, c.channel);
        const std::vector<Request> sent = Sent();
        if (c.failed) {
            EXPECT_EQ(events.back(), "ProgrammingFailed");
            EXPECT_EQ(sent.size(), 1u);
            ExpectLinkReleased();
        } else if (c.resent) {
            EXPECT_EQ(sent, (std::vector<Request>{ProgrammerRequest(6, {255}), ProgrammerRequest(6, {255})}));
            EXPECT_EQ(events.back(), "ProgrammingStarted 12 106");
        } else if (c.channel == 20) {
            EXPECT_EQ(sent.size(), 2u);
            EXPECT_EQ(events.back(), "ProgressChanged");
        } else {
            EXPECT_EQ(sent.size(), 1u);
            EXPECT_EQ(events.back(), "ProgrammingStarted 12 106");
        }
        const QString retry =
            c.resent ? QStringLiteral("FAILURE! Retrying...Kind 6 (255).") + kCrLf : QString();
        EXPECT_EQ(debugTexts, c.debug + retry);
        programmer.reset();
    }
}

TEST_F(Programming, ARetryNamesTheRequestByteByByte) {
    Begin(OneSegmentPerTrack());
    // After thirteen acceptances, the head of the queue is the kind-3 request of sent[13].
    for (int i = 0; i < 13; ++i) {
        Reply(AcceptLast());
    }
    QStringList prints;
    QObject::connect(programmer.get(), &LumetProgrammer::DebugPrint,
                     [&](const QString& text) { prints.append(text); });
    Reply({3, 0, ChecksumOf(Sent().back())});
    // The retry message is made of separate prints, one for each byte and each separator.
    EXPECT_EQ(prints,
              (QStringList{QStringLiteral("ERROR! Explicit failure to set.") + kCrLf,
                           QStringLiteral("FAILURE! Retrying..."), QStringLiteral("Kind 3 ("),
                           QStringLiteral("0"), QStringLiteral(" "), QStringLiteral("2"), QStringLiteral(" "),
                           QStringLiteral("4"), QStringLiteral(" "), QStringLiteral("6"), QStringLiteral(" "),
                           QStringLiteral("8"), QStringLiteral(" "), QStringLiteral("10"),
                           QStringLiteral(" "), QStringLiteral("12"), QStringLiteral(").") + kCrLf}));
}

TEST_F(Programming, BadRepliesRetryUntilTheBudgetOfTwoHundredPointsIsUsedUp) {
    Begin(OneSegmentPerTrack());
    // Each refusal causes one resend. After 199 refusals the run has sent 200 times and is still
    // going.
    for (int i = 0; i < 199; ++i) {
        Reply({6, 0, 5});
    }
    EXPECT_EQ(Sent().size(), 200u);
    EXPECT_EQ(events.back(), "ProgrammingStarted 12 106");
    // The next bad reply, a wrong checksum this time, uses up the budget. The run ends with
    // nothing sent again.
    Reply({6, 1, 4});
    EXPECT_EQ(events.back(), "ProgrammingFailed");
    EXPECT_TRUE(debugTexts.endsWith(QStringLiteral("FAILURE! Too many retries. Giving up.") + kCrLf));
    EXPECT_EQ(Sent().size(), 200u);
    ExpectLinkReleased();
}

TEST_F(Programming, ThreeTimeOutsAreToleratedBetweenAcceptedRepliesAndTheFourthGivesUp) {
    Begin(OneSegmentPerTrack());
    // The reply window is 750 ms, measured across the clock's wrap.
    clock.Advance(LumetProgrammer::kReplyWindowMs - 1);
    programmer->Update();
    EXPECT_EQ(Sent().size(), 1u);
    programmer->Update();
    EXPECT_EQ(Sent().size(), 2u);
    EXPECT_TRUE(debugTexts.contains(QStringLiteral("ERROR! No response!") + kCrLf));
    TimeOut();
    TimeOut();
    // Three time-outs so far: the start request has gone four times, and the run goes on.
    EXPECT_EQ(Sent().size(), 4u);

    // An accepted reply clears the points: the next request survives three time-outs again.
    Reply(AcceptLast());
    TimeOut();  // the quiet time after a resent request

    // The accepted request had been resent, so the next request waited out a reply window before
    // going.
    EXPECT_EQ(Sent().size(), 5u);
    TimeOut();
    TimeOut();
    TimeOut();
    EXPECT_EQ(Sent().size(), 8u);
    // Three more time-outs are tolerated for the new request. The last event is still the progress
    // of the acceptance.
    EXPECT_EQ(events.back(), "ProgressChanged");
    TimeOut();
    EXPECT_EQ(events.back(), "ProgrammingFailed");
    EXPECT_TRUE(debugTexts.endsWith(QStringLiteral("FAILURE! Too many retries. Giving up.") + kCrLf));
    EXPECT_EQ(Sent().size(), 8u);
    ExpectLinkReleased();
}

TEST_F(Programming, AfterAResentRequestLateRepliesAreDiscardedBeforeTheNextRequestGoes) {
    Begin(OneSegmentPerTrack());
    TimeOut();  // the start request goes twice
    Reply({6, 1, 5});
    // The start request was resent, so its acceptance does not send the next request at once.
    EXPECT_EQ(Sent().size(), 2u) << "the next request waits for the reply window";
    // The reply to the second sending arrives late: it must not count for the next request, which
    // has the same kind... here it would have failed the run with the wrong kind.
    debugTexts.clear();
    Reply({6, 1, 5});
    EXPECT_EQ(debugTexts, QStringLiteral("Late reply discarded.") + kCrLf);
    EXPECT_EQ(events.back(), "ProgressChanged");
    clock.Advance(LumetProgrammer::kReplyWindowMs - 1);
    programmer->Update();
    EXPECT_EQ(Sent().size(), 2u);
    programmer->Update();
    ASSERT_EQ(Sent().size(), 3u);
    // The next request goes only once a full window has passed, exactly like a time-out: at 751
    // ms, not at 750.
    EXPECT_EQ(Sent().back().payload[0], 5);

    // The rest of the run goes without waits and completes.
    Reply(AcceptLast());
    // That request had been sent only once, so its acceptance sends the next request at once.
    EXPECT_EQ(Sent().size(), 4u);
    AcceptAll();
    EXPECT_EQ(events.back(), "ProgrammingComplete");
    EXPECT_EQ(Count("ProgrammingFailed"), 0u);
}

TEST_F(Programming, ProgressRoundsHalvesToEven) {
    // Four tracks of 19 segments take two requests each: 16 segment requests, 24 in all.
    LumetProgramTracks tracks = OneSegmentPerTrack();
    for (size_t n = 0; n < 4; ++n) {
        tracks[n].assign(19, LumetProgramSegment{0.1, 50});
    }
    Begin(tracks);
    std::vector<int32_t> progress;
    QObject::connect(programmer.get(), &LumetProgrammer::ProgressChanged,
                     [&] { progress.push_back(programmer->Progress()); });
    AcceptAll();
    ASSERT_EQ(progress.size(), 24u);
    // 9 of 24 left is 37.5 % (rounds to 38), 3 of 24 is 12.5 % (rounds to 12).
    EXPECT_EQ(progress[24 - 9 - 1], 62);
    EXPECT_EQ(progress[24 - 3 - 1], 88);
    EXPECT_EQ(progress.back(), 100);
}

TEST_F(Programming, WithoutADeviceTheConnectionFailsAfterItsTimeOut) {
    Plug("");
    // The connection is given up only once more than 5000 ms have passed on the test clock.
    const uint32_t start = clock.Peek();
    Begin(OneSegmentPerTrack());
    // With no device, there is neither a start event nor a window event, only the failed
    // connection.
    EXPECT_EQ(events, (Events{"ConnectionFailed"}));
    EXPECT_GT(qvclock::Elapsed(start, clock.Peek()), 5000u);
    EXPECT_TRUE(HasLine(QStringLiteral("Connection to 'Tavrel.LumetControl' timed out.")));
    ExpectLinkReleased();
}

}  // namespace
}  // namespace lumettest
