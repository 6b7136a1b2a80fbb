/*
 * Tests a QVCommLink over simulated D2XX chips (sim) and a settable millisecond clock. Each check
 * looks at three things: the debug lines a step writes, the signals recorded in events, and the
 * chip counters the simulator keeps. MakeLink builds the link from a command line. Step runs one
 * link step, and StepAfter first moves the clock by the given milliseconds. Both return the lines
 * written. The groups cover choosing a chip under the startup switches, the hello, echo and
 * identification that negotiate a device, exit requests that unnegotiate it, DisconnectAndBlock,
 * and Connect with its time-outs.
 */
#include <QRegularExpression>

#include "app/core/editor_class_names.h"
#include "app/link/tests/link_fixture.h"

namespace {

// Kept as QStrings so expected event texts can be built by concatenation. With -program the link
// starts at kDefaultControl, and it moves to kProgrammerClass once it takes a blank chip.
const QString kProgrammerClass = EditorClass::kProgrammer;
const QString kDefaultControl = EditorClass::kDefault;

// Joins groups of expected lines in the given order. For example, a header line, then the
// candidate lines, then the closing lines become one list to compare with a step's output.
Lines Concat(std::initializer_list<Lines> parts) {
    Lines all;
    for (const Lines& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// The identification the edition's simulated device sends, with its debug lines.
QString DetectedLine() {
    // Built from Branding::ProductName, so one expectation holds in either edition.
    return QStringLiteral("Detected product '") + Branding::ProductName + QStringLiteral("'.");
}

using DeviceSelection = LinkFixture;

// With no chip attached, three steps 50 ms apart write nothing and raise no signal. The class
// stays at the branding default.
TEST_F(DeviceSelection, NoDevicesWritesNothingAndStaysNotReady) {
    QVCommLink& link = MakeLink();
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(StepAfter(50).empty());
    }
    EXPECT_FALSE(link.ready());
    EXPECT_FALSE(link.IsConnected());
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(link.Class(), Branding::DefaultClass);
}

// Without a switch a blank chip is not a candidate. Each step lists it again and then reports that
// nothing is viable, ending with an empty line.
TEST_F(DeviceSelection, BlankChipWithoutSwitchesIsListedOnEveryStepAndPassedOver) {
    const uint32_t blank = sim.attach("blank", 0);
    QVCommLink& link = MakeLink();
    const Lines expected = Concat({{QStringLiteral("1 device(s).")},
                                   CandidateLines(0, blank),
                                   {QStringLiteral("No viable candidates found."), QString()}});
    EXPECT_EQ(StepAfter(50), expected);
    // An identical second listing shows the search is redone on every step rather than remembering
    // the rejected chip.
    EXPECT_EQ(StepAfter(50), expected);
    EXPECT_FALSE(link.ready());
    EXPECT_TRUE(events.empty());
    // A zero open count proves the rejected chip was never opened.
    EXPECT_EQ(sim.Line(blank).open, 0);
}

// -program makes a blank chip acceptable. The link takes it without negotiating, so it is ready
// after the first step.
TEST_F(DeviceSelection, BlankChipWithProgramSwitchGoesToTheProgrammerBeforeItIsOpened) {
    const uint32_t blank = sim.attach("blank", 0);
    QVCommLink& link = MakeLink(QStringLiteral("-program"));
    EXPECT_EQ(link.Class(), kDefaultControl);

    EXPECT_EQ(Step(), Concat({{QStringLiteral("1 device(s).")},
                              CandidateLines(0, blank),
                              {QStringLiteral("Connected to device 0."), QString()}}));
    // The "(closed)" tag shows ClassChanged was raised before the chip was opened.
    // ReadyStateChanged comes after it.
    EXPECT_EQ(events, (std::vector<QString>{
                          QStringLiteral("ClassChanged ") + kProgrammerClass + QStringLiteral(" (closed)"),
                          QStringLiteral("ReadyStateChanged true")}));
    EXPECT_TRUE(link.IsConnected());
    EXPECT_TRUE(link.ready());
    EXPECT_EQ(link.Class(), kProgrammerClass);

    // A chip that does not negotiate is left alone, maintained or not.
    link.SetMaintainConnection(true);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(StepAfter(600).empty());
    }
    link.SetMaintainConnection(false);
    EXPECT_TRUE(StepAfter(600).empty());
    // No byte was ever written to the blank chip, so no hello went out in any of these steps.
    EXPECT_EQ(sim.Line(blank).writes, 0u);
    // Still only the two signals from the connection: toggling maintenance raised nothing.
    EXPECT_EQ(events.size(), 2u);
}

TEST_F(DeviceSelection, SwitchesDecideWhichChipIsOpenedAndHow) {
    const std::string edition = EditionChip();
    const std::string foreign = ForeignChip();
    struct Case {
        const char* commandLine;
        std::vector<std::string> chips;
        int opened;  // -1: none
        bool negotiates;
        QString finalClass;
    };
    // In every row, the chip opened is the last viable one in attach order. Examples: two edition
    // chips open index 1, and -program with an edition chip then a blank one opens the blank.
    // Under -program a foreign chip is not viable. -program2 takes any chip, foreign included, and
    // never negotiates.
    const Case cases[] = {
        {"", {edition, "blank"}, 0, true, Branding::DefaultClass},
        {"", {"blank", edition}, 1, true, Branding::DefaultClass},
        {"", {edition, edition}, 1, true, Branding::DefaultClass},
        {"", {foreign}, -1, false, Branding::DefaultClass},
        {"", {"blank", "blank"}, -1, false, Branding::DefaultClass},
        {"-program", {edition, "blank"}, 1, false, kProgrammerClass},
        // The programmer class set for the earlier blank chip stays for the branded one.
        {"-program", {"blank", edition}, 1, true, kProgrammerClass},
        {"-program", {foreign}, -1, false, kDefaultControl},
        {"-program2", {edition}, 0, false, kProgrammerClass},
        {"-program2", {"blank", edition, foreign}, 2, false, kProgrammerClass},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.commandLine) + " with " + std::to_string(c.chips.size()) +
                     " chips, first " + c.chips.front());
        // Resets the simulator and closes whatever QVLib holds, so no case starts with a chip left
        // open by the case before.
        sim.reset();
        QVLib::CloseDevice();
        std::vector<uint32_t> locations;
        for (const auto& chip : c.chips) {
            locations.push_back(sim.attach(chip.c_str(), 0));
        }
        QVCommLink& link = MakeLink(QString::fromUtf8(c.commandLine));
        const Lines written = Step();
        // The connection result is the second-to-last line, because a step's listing ends with an
        // empty line.
        ASSERT_GE(written.size(), 2u);
        EXPECT_EQ(written[written.size() - 2], c.opened < 0
                                                   ? QStringLiteral("No viable candidates found.")
                                                   : QStringLiteral("Connected to device %1.").arg(c.opened));
        for (size_t i = 0; i < locations.size(); ++i) {
            // Only the chosen chip may have been opened, and exactly once; every other chip shows
            // zero opens.
            EXPECT_EQ(sim.Line(locations[i]).open, static_cast<int>(i) == c.opened ? 1 : 0) << "chip " << i;
        }
        EXPECT_EQ(link.IsConnected(), c.opened >= 0);
        // A chip taken for programming is ready at once; one that negotiates waits for its device.
        EXPECT_EQ(link.ready(), c.opened >= 0 && !c.negotiates);
        EXPECT_EQ(link.Class(), c.finalClass);
    }
}

using Negotiation = LinkFixture;

// An opened edition chip is not greeted until the connection is maintained. One step then sends a
// single hello and completes negotiation, and no further hellos follow.
TEST_F(Negotiation, EditionDeviceIsDetectedAfterHelloEchoAndIdentification) {
    const uint32_t chip = sim.attach(EditionChip().c_str(), 0);
    QVCommLink& link = MakeLink();
    Step();
    EXPECT_FALSE(link.ready());
    // Not maintained: the device is not greeted.
    EXPECT_TRUE(StepAfter(600).empty());
    EXPECT_EQ(sim.Line(chip).hellos, 0u);

    link.SetMaintainConnection(true);
    // The five-byte packet on channel 0 is the identification, matched against the product table
    // to give the detected product.
    EXPECT_EQ(StepAfter(50), (Lines{QStringLiteral("Received packet on channel 0 (length 5)."),
                                    QStringLiteral("Ready."), DetectedLine()}));
    EXPECT_TRUE(link.ready());
    EXPECT_EQ(link.Class(), Branding::DefaultClass);
    EXPECT_EQ(events, std::vector<QString>{QStringLiteral("ReadyStateChanged true")});
    // Negotiated: no more hellos.
    EXPECT_TRUE(StepAfter(600).empty());
    EXPECT_EQ(sim.Line(chip).hellos, 1u);
}

// Under -program the link starts at kDefaultControl, and identifying the edition device switches
// it to the branding default. The "(open)" tag shows the switch happened with the chip open.
TEST_F(Negotiation, IdentificationSwitchesTheClassFromTheProgrammersDefault) {
    sim.attach(EditionChip().c_str(), 0);
    QVCommLink& link = MakeLink(QStringLiteral("-program"));
    Step();
    link.SetMaintainConnection(true);
    Step();
    EXPECT_EQ(link.Class(), Branding::DefaultClass);
    EXPECT_EQ(events, (std::vector<QString>{QStringLiteral("ClassChanged ") + Branding::DefaultClass +
                                                QStringLiteral(" (open)"),
                                            QStringLiteral("ReadyStateChanged true")}));
}

// A device that echoes but never identifies is greeted again on each 50 ms step. The hello count
// equals the number of steps taken, and the link never becomes ready.
TEST_F(Negotiation, DeviceThatEchoesButNeverIdentifiesGetsAHelloEveryStep) {
    const uint32_t chip = sim.attach(EditionChip().c_str(), 0);
    sim.set_faults(chip, D2XXSIM_FAULT_NO_IDENTIFICATION);
    QVCommLink& link = MakeLink();
    Step();
    link.SetMaintainConnection(true);
    for (uint32_t i = 1; i <= 4; ++i) {
        EXPECT_EQ(StepAfter(50), Lines{QStringLiteral("Echo received.")});
        EXPECT_EQ(sim.Line(chip).hellos, i);
    }
    EXPECT_FALSE(link.ready());
}

TEST_F(Negotiation, DeviceThatNeverEchoesCyclesThroughMissesAndFalseAlarms) {
    const uint32_t chip = sim.attach(EditionChip().c_str(), 0);
    sim.set_faults(chip, D2XXSIM_FAULT_NO_ECHO | D2XXSIM_FAULT_NO_IDENTIFICATION);
    QVCommLink& link = MakeLink();
    clock.Set(0xFFFFFF00u);  // the cycle below crosses the clock's wrap
    Step();
    link.SetMaintainConnection(true);

    // Each phase needs more than 500 ms. From 0 the timeline runs: a miss at 0; at 501 a miss and
    // the wait for the identifier; at 1002 a false alarm and a miss; at 1503 the wait again; at
    // 2004 a false alarm. Since the clock starts 256 ms before its 32-bit wrap, the later
    // intervals are measured across it.
    const Lines missed{QStringLiteral("Echo missed.")};
    const Lines waiting{QStringLiteral("Echo missed."), QStringLiteral("Waiting for identifier.")};
    const Lines falseAlarm{QStringLiteral("False alarm."), QStringLiteral("Echo missed.")};
    EXPECT_EQ(Step(), missed);
    EXPECT_TRUE(StepAfter(250).empty());
    EXPECT_TRUE(StepAfter(250).empty());  // exactly 500 ms: not yet
    EXPECT_EQ(StepAfter(1), waiting);
    EXPECT_TRUE(StepAfter(500).empty());
    EXPECT_EQ(StepAfter(1), falseAlarm);
    EXPECT_TRUE(StepAfter(499).empty());
    EXPECT_EQ(StepAfter(2), waiting);
    EXPECT_EQ(StepAfter(501), falseAlarm);
    // One hello goes out with each "Echo missed.", five in all.
    EXPECT_EQ(sim.Line(chip).hellos, 5u);
    EXPECT_FALSE(link.ready());
    EXPECT_TRUE(events.empty());
}

// A hello whose write fails is handled like an echo that never came. Once writes work again, the
// retry waits the same 500+ ms before the next hello, which then negotiates.
TEST_F(Negotiation, HelloThatCannotBeWrittenCountsAsAMiss) {
    const uint32_t chip = sim.attach(EditionChip().c_str(), 0);
    sim.set_faults(chip, D2XXSIM_FAULT_FAIL_WRITES);
    QVCommLink& link = MakeLink();
    Step();
    link.SetMaintainConnection(true);
    EXPECT_EQ(StepAfter(50), (Lines{QStringLiteral("Hello send failed."), QStringLiteral("Echo missed.")}));
    sim.set_faults(chip, 0);
    EXPECT_EQ(StepAfter(501), (Lines{QStringLiteral("Received packet on channel 0 (length 5)."),
                                     QStringLiteral("Ready."), DetectedLine()}));
}

// Under a bad-checksum fault the identification still arrives and the link becomes ready. The
// product, however, is reported unrecognized, and the class is left unchanged.
TEST_F(Negotiation, BadIdentificationChecksumIsAnUnrecognizedProduct) {
    const uint32_t chip = sim.attach(EditionChip().c_str(), 0);
    sim.set_faults(chip, D2XXSIM_FAULT_BAD_ID_CHECKSUM);
    QVCommLink& link = MakeLink(QStringLiteral("-program"));
    Step();
    // Drops whatever the opening step recorded, so only the negotiation's signals are compared.
    events.clear();
    link.SetMaintainConnection(true);
    const Lines written = Step();
    ASSERT_EQ(written.size(), 4u);
    EXPECT_EQ(written[0], QStringLiteral("Received packet on channel 0 (length 5)."));
    EXPECT_EQ(written[1], QStringLiteral("Ready."));
    const QRegularExpression bad(
        QStringLiteral("^Bad product checksum (\\d+) \\(device (\\d+),(\\d+) version (\\d+)\\.(\\d+)\\)$"));
    const auto match = bad.match(written[2]);
    ASSERT_TRUE(match.hasMatch()) << written[2].toStdString();
    int sum = 0;
    for (int i = 2; i <= 5; ++i) {
        sum += match.captured(i).toInt();
    }
    // The faulted checksum is one less than the sum of the four fields. For device 100,1 version
    // 1.0 that is 101 instead of 102.
    EXPECT_EQ(match.captured(1).toInt(), sum - 1);
    // The device's major number depends on the edition being built.
    EXPECT_EQ(match.captured(2).toInt(), Branding::BrandIsMaker() ? 1 : 100);
    EXPECT_EQ(written[3], QStringLiteral("Unrecognized product."));
    // The class stays where it was.
    EXPECT_EQ(link.Class(), kDefaultControl);
    EXPECT_EQ(events, std::vector<QString>{QStringLiteral("ReadyStateChanged true")});
}

// Only packets on the editor's channels are raised. The acknowledgement on 126 to an exit request
// sent on 127 reaches events with an empty payload, while the negotiation's channel-0 traffic does
// not.
TEST_F(Negotiation, PacketsOfTheEditorsChannelsAreRaisedAndOnlyThose) {
    MakeLink();
    const uint32_t chip = NegotiatedChip();
    // An exit request sent while the connection is maintained: the device's acknowledgement on 126
    // belongs to the editor.
    QVPacket exitRequest;
    exitRequest.SetChannel(127);
    EXPECT_TRUE(exitRequest.Send());
    EXPECT_EQ(StepAfter(50), Lines{QStringLiteral("Received packet on channel 126 (length 0).")});
    EXPECT_EQ(events, std::vector<QString>{QStringLiteral("PacketReceived 126 []")});

    // An empty packet still carries its channel byte; a payload goes in order.
    QVPacket empty;
    empty.SetChannel(5);
    QVPacket full;
    full.SetChannel(9);
    for (const uint8_t b : {1, 126, 125, 255}) {
        full.buffer().Append(b);
    }
    EXPECT_TRUE(empty.Send());
    EXPECT_TRUE(full.Send());
    StepAfter(50);
    // The device logs requests in arrival order, so the last two are the two packets just sent, in
    // send order.
    const int32_t count = sim.request_count(chip);
    ASSERT_GE(count, 2);
    int32_t channel = -1;
    uint8_t payload[8] = {};
    // request_get returns the payload length. The empty packet still arrives with its channel, and
    // the full one delivers its four bytes unchanged, 255 included.
    EXPECT_EQ(sim.request_get(chip, count - 2, &channel, payload, sizeof payload), 0);
    EXPECT_EQ(channel, 5);
    EXPECT_EQ(sim.request_get(chip, count - 1, &channel, payload, sizeof payload), 4);
    EXPECT_EQ(channel, 9);
    EXPECT_EQ(std::vector<uint8_t>(payload, payload + 4), (std::vector<uint8_t>{1, 126, 125, 255}));
}

// Unplugging a maintained device costs one step: a "Disconnected." line and an empty line,
// readiness dropped, and the class kept. The next step is silent.
TEST_F(Negotiation, UnplugWhileMaintainedDisconnectsAndKeepsTheClass) {
    MakeLink();
    const uint32_t chip = NegotiatedChip();
    sim.detach(chip);
    EXPECT_EQ(StepAfter(50), (Lines{QStringLiteral("Disconnected."), QString()}));
    EXPECT_FALSE(link().IsConnected());
    EXPECT_FALSE(link().ready());
    EXPECT_EQ(link().Class(), Branding::DefaultClass);
    EXPECT_EQ(events, std::vector<QString>{QStringLiteral("ReadyStateChanged false")});
    EXPECT_TRUE(StepAfter(50).empty());

    // Plugged in again, the device is found and negotiated afresh.
    sim.attach(EditionChip().c_str(), 0);
    // Maintenance is still on, so the reattached chip takes one step to be opened and another to
    // be negotiated.
    StepAfter(50);
    StepAfter(50);
    EXPECT_TRUE(link().ready());
}

using Unnegotiation = LinkFixture;

// After maintenance is turned off, the first exit request goes out only once more than 250 ms have
// passed. 250 ms is not enough; 251 is. Readiness drops with that request, and the next step's
// acknowledgement ends the unnegotiation without a reset.
TEST_F(Unnegotiation, AcknowledgementEndsTheExitRequestsAtOnce) {
    MakeLink();
    const uint32_t chip = NegotiatedChip();
    link().SetMaintainConnection(false);
    EXPECT_TRUE(StepAfter(100).empty());
    EXPECT_TRUE(StepAfter(150).empty());  // 250 ms: not yet
    EXPECT_EQ(StepAfter(1), Lines{QStringLiteral("Unnegotiating...")});
    EXPECT_FALSE(link().ready());
    EXPECT_EQ(StepAfter(100), (Lines{QStringLiteral("Received packet acknowledging exit request."),
                                     QStringLiteral("Unnegotiation complete.")}));
    EXPECT_TRUE(StepAfter(1000).empty());
    EXPECT_EQ(ExitRequests(chip), 1);
    EXPECT_EQ(sim.Line(chip).negotiated, 0);
    EXPECT_EQ(sim.Line(chip).resetPulses, 0u);
    EXPECT_EQ(events, std::vector<QString>{QStringLiteral("ReadyStateChanged false")});
}

// The simulator drops its first twelve replies, so no exit request is acknowledged. Steps come
// every 100 ms, so each request waits for the third step after the previous one, and the link
// gives up quietly after ten. Starting 512 ms before the clock wraps makes these intervals cross
// the wrap.
TEST_F(Unnegotiation, WithoutAcknowledgementAtMostTenRequestsMoreThan250msApart) {
    MakeLink();
    const uint32_t chip = NegotiatedChip();
    for (uint32_t nth = 1; nth <= 12; ++nth) {
        sim.fault_reply(chip, nth, D2XXSIM_REPLY_DROP, 0);
    }
    clock.Set(0xFFFFFE00u);
    link().SetMaintainConnection(false);
    std::vector<uint32_t> requestTimes;
    bool complete = false;
    for (int i = 0; i < 100 && !complete; ++i) {
        for (const QString& line : StepAfter(100)) {
            if (line == QStringLiteral("Unnegotiating...")) {
                requestTimes.push_back(clock.Peek());
            } else if (line == QStringLiteral("Unnegotiation complete.")) {
                complete = true;
            } else {
                // Any line other than a request or the completion fails the test.
                ADD_FAILURE() << line.toStdString();
            }
        }
    }
    EXPECT_TRUE(complete);
    ASSERT_EQ(requestTimes.size(), 10u);
    for (size_t i = 1; i < requestTimes.size(); ++i) {
        // 300 ms: with 100 ms steps, the first step past 250 ms is the third one. Elapsed measures
        // the difference across the wrap.
        EXPECT_EQ(qvclock::Elapsed(requestTimes[i - 1], requestTimes[i]), 300u);
    }
    EXPECT_EQ(ExitRequests(chip), 10);
    EXPECT_FALSE(link().ready());
}

// Turning maintenance back on within 250 ms cancels the unnegotiation before any request is sent.
// The link stays ready and raises no signal.
TEST_F(Unnegotiation, MaintainedAgainBeforeTheFirstRequestSendsNone) {
    MakeLink();
    const uint32_t chip = NegotiatedChip();
    link().SetMaintainConnection(false);
    EXPECT_TRUE(StepAfter(200).empty());
    link().SetMaintainConnection(true);
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(StepAfter(300).empty());
    }
    EXPECT_EQ(ExitRequests(chip), 0);
    EXPECT_TRUE(link().ready());
    EXPECT_TRUE(events.empty());
}

// Once an exit request has gone out, renewed maintenance negotiates the device afresh within a few
// steps. Later 600 ms steps leave it ready, and no second exit request follows.
TEST_F(Unnegotiation, MaintainedAgainAfterAnExitRequestNegotiatesAfresh) {
    MakeLink();
    const uint32_t chip = NegotiatedChip();
    link().SetMaintainConnection(false);
    EXPECT_EQ(StepAfter(300), Lines{QStringLiteral("Unnegotiating...")});
    link().SetMaintainConnection(true);
    for (int i = 0; i < 5 && !link().ready(); ++i) {
        StepAfter(50);
    }
    ASSERT_TRUE(link().ready());
    // Once negotiated again it stays so: no stale unnegotiation drops it step after step.
    for (int i = 0; i < 5; ++i) {
        StepAfter(600);
        EXPECT_TRUE(link().ready());
    }
    EXPECT_EQ(ExitRequests(chip), 1);
}

// Unplugging mid-unnegotiation clears its state. After reattaching, negotiation proceeds as for a
// new device and is not undone a step later.
TEST_F(Unnegotiation, UnplugDuringUnnegotiationLeavesNothingBehind) {
    MakeLink();
    const uint32_t chip = NegotiatedChip();
    link().SetMaintainConnection(false);
    EXPECT_EQ(StepAfter(300), Lines{QStringLiteral("Unnegotiating...")});
    sim.detach(chip);
    EXPECT_EQ(StepAfter(50), (Lines{QStringLiteral("Disconnected."), QString()}));
    sim.attach(EditionChip().c_str(), 0);
    link().SetMaintainConnection(true);
    StepAfter(50);
    StepAfter(50);
    EXPECT_TRUE(link().ready());
    StepAfter(600);
    EXPECT_TRUE(link().ready());
}

// If the exit request cannot be written, the unnegotiation ends with errors and one reset pulse.
// Later steps stay silent.
TEST_F(Unnegotiation, FailedWriteEndsItWithErrorsAndAReset) {
    MakeLink();
    const uint32_t chip = NegotiatedChip();
    link().SetMaintainConnection(false);
    EXPECT_EQ(StepAfter(300), Lines{QStringLiteral("Unnegotiating...")});
    sim.set_faults(chip, D2XXSIM_FAULT_FAIL_WRITES);
    EXPECT_EQ(StepAfter(50), (Lines{QStringLiteral("Unnegotiation complete, with errors."),
                                    QStringLiteral("Resetting device.")}));
    EXPECT_EQ(sim.Line(chip).resetPulses, 1u);
    EXPECT_FALSE(link().ready());
    EXPECT_TRUE(StepAfter(300).empty());
}

// A device that stopped reading: every push of the send queue writes nothing and reports no failure.
class StalledQueueLink : public QVCommLink {
  protected:
    // A return of -1 with no failure reported is treated by the link as a queue that is still
    // full.
    int32_t SendQueue(int32_t* failed) override {
        *failed = 0;
        return -1;
    }
};

// The first 100 ms step finds the queue full. Exactly 5000 ms after that nothing has happened yet,
// and 1 ms later the link gives up with a reset. No exit request was ever delivered.
TEST_F(Unnegotiation, SendQueueThatStaysFullForFiveSecondsIsGivenUp) {
    MakeLink<StalledQueueLink>();
    const uint32_t chip = NegotiatedChip();
    clock.Set(0xFFFFFF00u);
    link().SetMaintainConnection(false);
    EXPECT_TRUE(StepAfter(100).empty());
    EXPECT_TRUE(StepAfter(2500).empty());
    EXPECT_TRUE(StepAfter(2500).empty());  // 5000 ms since the queue was first found full
    EXPECT_EQ(StepAfter(1), (Lines{QStringLiteral("Unnegotiation complete, with errors."),
                                   QStringLiteral("Resetting device.")}));
    EXPECT_EQ(ExitRequests(chip), 0);
    EXPECT_EQ(sim.Line(chip).resetPulses, 1u);
    EXPECT_FALSE(link().ready());
}

// The clock moves 11 ms at each reading, so the blocking loop advances time itself. It must return
// after more than 5000 ms, and the upper bound allows only a few readings past that.
TEST_F(Unnegotiation, DisconnectAndBlockEndsOnAStalledSendQueue) {
    MakeLink<StalledQueueLink>();
    NegotiatedChip();
    clock.SetAutoAdvance(11);
    const uint32_t start = clock.Peek();
    link().DisconnectAndBlock();
    const uint32_t waited = qvclock::Elapsed(start, clock.Peek());
    EXPECT_GT(waited, 5000u);
    EXPECT_LT(waited, 5200u);
    EXPECT_EQ(lines, (Lines{QStringLiteral("Unnegotiation complete, with errors."),
                            QStringLiteral("Resetting device.")}));
}

// DisconnectAndBlock(true) runs the whole unnegotiation, acknowledgement included, before
// returning. It then resets the device and leaves maintenance off.
TEST_F(Unnegotiation, DisconnectAndBlockWaitsForTheEndAndResetsOnRequest) {
    MakeLink();
    const uint32_t chip = NegotiatedChip();
    clock.SetAutoAdvance(3);
    lines.clear();
    link().DisconnectAndBlock(true);
    EXPECT_EQ(lines, (Lines{QStringLiteral("Unnegotiating..."),
                            QStringLiteral("Received packet acknowledging exit request."),
                            QStringLiteral("Unnegotiation complete."), QStringLiteral("Resetting device.")}));
    EXPECT_EQ(sim.Line(chip).resetPulses, 1u);
    EXPECT_FALSE(link().MaintainConnection());
    EXPECT_FALSE(link().ready());

    // Not negotiated: returns at once, and a reset asked for without a device is forgotten.
    lines.clear();
    // With nothing negotiated the call writes nothing, so the requested reset does not happen.
    link().DisconnectAndBlock(true);
    EXPECT_TRUE(lines.empty());
}

using Connect = LinkFixture;

// QVComm::CommLink hands out one instance, the same object at every call, which starts
// unmaintained.
TEST(CommLinkAccessor, MakesOneLinkAtFirstUse) {
    QVCommLink& first = QVComm::CommLink();
    EXPECT_EQ(&first, &QVComm::CommLink());
    EXPECT_FALSE(first.MaintainConnection());
}

// Once maintenance is on, Connect only compares the requested class with the current one. It
// returns true silently for a match even though no chip is connected. On a mismatch it logs the
// wrong product, returns false, and leaves maintenance on.
TEST_F(Connect, AlreadyMaintainedComparesTheClassOnly) {
    sim.attach("blank", 0);
    QVCommLink& link = MakeLink();
    link.SetMaintainConnection(true);
    EXPECT_TRUE(link.Connect(Branding::DefaultClass));
    EXPECT_TRUE(lines.empty());
    EXPECT_FALSE(link.Connect(ForeignClass()));
    EXPECT_EQ(lines, Lines{QStringLiteral("Wrong product: got '") + Branding::DefaultClass +
                           QStringLiteral("', needed '") + ForeignClass() + QStringLiteral("'.")});
    EXPECT_TRUE(link.MaintainConnection());
    EXPECT_FALSE(link.IsConnected());
}

// With the clock moving 1 ms per reading, Connect blocks until the edition device is negotiated.
// The last line is the detection.
TEST_F(Connect, ConnectsToTheEditionDevice) {
    sim.attach(EditionChip().c_str(), 0);
    QVCommLink& link = MakeLink();
    clock.SetAutoAdvance(1);
    EXPECT_TRUE(link.Connect(Branding::DefaultClass));
    EXPECT_TRUE(link.ready());
    EXPECT_TRUE(link.MaintainConnection());
    EXPECT_EQ(lines.back(), DetectedLine());
}

// A mismatched class makes Connect fail, yet the device stays connected, ready and maintained.
TEST_F(Connect, WrongProductKeepsTheConnectionMaintained) {
    sim.attach(EditionChip().c_str(), 0);
    QVCommLink& link = MakeLink();
    clock.SetAutoAdvance(1);
    EXPECT_FALSE(link.Connect(ForeignClass()));
    EXPECT_EQ(lines.back(), QStringLiteral("Wrong product: got '") + Branding::DefaultClass +
                                QStringLiteral("', needed '") + ForeignClass() + QStringLiteral("'."));
    EXPECT_TRUE(link.MaintainConnection());
    EXPECT_TRUE(link.ready());
}

// Readings 7 ms apart leave at most one reading past the 5000 ms limit before Connect gives up. It
// also turns maintenance back off.
TEST_F(Connect, TimesOutAfterFiveSecondsWithoutADevice) {
    QVCommLink& link = MakeLink();
    clock.SetAutoAdvance(7);
    const uint32_t start = clock.Peek();
    EXPECT_FALSE(link.Connect(Branding::DefaultClass));
    const uint32_t waited = qvclock::Elapsed(start, clock.Peek());
    EXPECT_GT(waited, 5000u);
    EXPECT_LT(waited, 5100u);
    EXPECT_EQ(lines, Lines{QStringLiteral("Connection to '") + Branding::DefaultClass +
                           QStringLiteral("' timed out.")});
    EXPECT_FALSE(link.MaintainConnection());
}

// An open device that stays silent is reset once after the first five seconds and given five more.
// That makes the total wait just over 10000 ms before the time-out line.
TEST_F(Connect, ResetsAnOpenSilentDeviceOnceAndWaitsFiveSecondsMore) {
    const uint32_t chip = sim.attach(EditionChip().c_str(), 0);
    sim.set_faults(chip, D2XXSIM_FAULT_NO_ECHO | D2XXSIM_FAULT_NO_IDENTIFICATION);
    QVCommLink& link = MakeLink();
    clock.SetAutoAdvance(7);
    const uint32_t start = clock.Peek();
    EXPECT_FALSE(link.Connect(Branding::DefaultClass));
    const uint32_t waited = qvclock::Elapsed(start, clock.Peek());
    EXPECT_GT(waited, 10000u);
    EXPECT_LT(waited, 10200u);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), QStringLiteral("Trying resetting the device.")), 1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), QStringLiteral("Resetting device.")), 1);
    EXPECT_EQ(lines.back(),
              QStringLiteral("Connection to '") + Branding::DefaultClass + QStringLiteral("' timed out."));
    EXPECT_EQ(sim.Line(chip).resetPulses, 1u);
    EXPECT_FALSE(link.MaintainConnection());
}

}  // namespace
