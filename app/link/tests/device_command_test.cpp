// The device-command helper over a simulated Wyndle: the guard around a command, and a request's
// wait for the one reply its predicate takes.

#include <QCoreApplication>
#include <stdexcept>

#include "app/core/editor_class_names.h"
#include "app/core/top_level.h"
#include "app/link/device_command.h"
#include "app/link/tests/link_fixture.h"

namespace {

constexpr int32_t kLengthRequest = 178;  // answered on 50 with [program, length low, length high]
constexpr int32_t kLengthReply = 50;
constexpr uint32_t kTimeoutMs = 1000;
const QString kWyndleClass = EditorClass::kWyndle;

QVPacket LengthRequest() {
    QVPacket packet;
    packet.SetChannel(kLengthRequest);
    packet.buffer().Append(0);
    return packet;
}

class DeviceCommands : public LinkFixture {
  protected:
    void SetUp() override {
        LinkFixture::SetUp();
        MakeLink();
        location = NegotiatedChip();
        link().SetMaintainConnection(false);
        // Every reading moves the clock, so an unanswered wait ends after a fixed number of steps.
        clock.SetAutoAdvance(1);
    }

    uint32_t location = 0;
    ReplyWait wait;
};

TEST_F(DeviceCommands, ACommandConnectsAndGivesTheLinkUpAtItsEndEvenWhenAbandoned) {
    for (const bool abandoned : {false, true}) {
        std::vector<QString> end;
        try {
            DeviceCommand command(link(), [&] {
                end.push_back(QStringLiteral("at end, hourglass %1, negotiated %2")
                                  .arg(prompts.Hourglass())
                                  .arg(link().ready() && link().Class() == kWyndleClass));
            });
            EXPECT_TRUE(prompts.Hourglass());
            ASSERT_EQ(command.Connect(kWyndleClass), DeviceCommand::Connection::Connected);
            EXPECT_TRUE(link().MaintainConnection());
            if (abandoned) {
                throw std::runtime_error("abandoned");
            }
        } catch (const std::runtime_error&) {
        }
        EXPECT_EQ(end, std::vector<QString>{QStringLiteral("at end, hourglass 1, negotiated 0")})
            << abandoned;
        EXPECT_FALSE(prompts.Hourglass());
        EXPECT_FALSE(link().MaintainConnection());
        NegotiatedChip();
        link().SetMaintainConnection(false);
    }
}

// A command counts as an action while it runs, nested ones and abandoned ones too: work that waits
// for the top level (a document handed over) runs only after the last has ended, and not inside it.
TEST_F(DeviceCommands, NothingWaitingForTheTopLevelRunsInsideACommand) {
    EXPECT_TRUE(TopLevel::AtTopLevel());
    int ran = 0;
    try {
        DeviceCommand outer(link());
        EXPECT_FALSE(TopLevel::AtTopLevel());
        TopLevel::RunAtTopLevel(&link(), [&] { ++ran; });
        {
            DeviceCommand inner(link());
            ASSERT_EQ(inner.Connect(kWyndleClass), DeviceCommand::Connection::Connected);
        }
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(ran, 0);
        throw std::runtime_error("abandoned");
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(TopLevel::AtTopLevel());
    EXPECT_EQ(ran, 0) << "never inside the command's end";
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(ran, 1);
}

TEST_F(DeviceCommands, AConnectThatFailsLeavesTheLinkAsItWas) {
    {
        DeviceCommand command(link());
        // The negotiated device is of another class: the link it maintained is given up.
        EXPECT_EQ(command.Connect(EditorClass::kLumet), DeviceCommand::Connection::Refused);
        EXPECT_FALSE(link().MaintainConnection());
    }
    sim.detach(location);
    StepAfter(50);
    DeviceCommand command(link());
    EXPECT_EQ(command.Connect(kWyndleClass), DeviceCommand::Connection::NoDevice);
}

TEST_F(DeviceCommands, ARequestWaitsForTheReplyItsPredicateTakes) {
    DeviceCommand command(link());
    ASSERT_EQ(command.Connect(kWyndleClass), DeviceCommand::Connection::Connected);
    // What the hosted editor does: every packet the link raises is offered to the wait.
    std::vector<QString> offered;
    QObject::connect(&link(), &QVCommLink::PacketReceived, [&](QVPacket& packet) {
        QVPacket other;
        other.SetChannel(kLengthReply + 1);
        offered.push_back(QStringLiteral("%1 %2 other %3")
                              .arg(packet.Channel())
                              .arg(wait.Offer(packet))
                              .arg(wait.Offer(other)));
    });
    EXPECT_FALSE(wait.Waiting());

    // Dropped by the predicate: the wait goes on until its time-out.
    int seen = 0;
    const uint32_t start = clock.Peek();
    EXPECT_EQ(wait.Send(link(), LengthRequest(), kLengthReply, kTimeoutMs,
                        [&](const QVPacket& reply) {
                            EXPECT_TRUE(wait.Waiting());
                            EXPECT_EQ(reply.Channel(), kLengthReply);
                            ++seen;
                            return false;
                        }),
              ReplyWait::Result::TimedOut);
    EXPECT_EQ(seen, 1);
    EXPECT_GE(qvclock::Elapsed(start, clock.Peek()), kTimeoutMs);
    EXPECT_FALSE(wait.Waiting());
    EXPECT_EQ(offered, std::vector<QString>{QStringLiteral("50 1 other 0")});

    // Taken: the wait ends with the reply.
    offered.clear();
    QVBuffer taken;
    EXPECT_EQ(wait.Send(link(), LengthRequest(), kLengthReply, kTimeoutMs,
                        [&](const QVPacket& reply) {
                            taken = reply.buffer().Clone();
                            return true;
                        }),
              ReplyWait::Result::Replied);
    EXPECT_EQ(taken.Length(), 3);
    EXPECT_EQ(taken.data(1), 0);
    EXPECT_EQ(offered, std::vector<QString>{QStringLiteral("50 1 other 0")});

    // After the wait nothing is taken.
    QVPacket late;
    late.SetChannel(kLengthReply);
    EXPECT_FALSE(wait.Offer(late));
}

TEST_F(DeviceCommands, AWaitEndsAtOnceWhenTheLinkIsLost) {
    DeviceCommand command(link());
    ASSERT_EQ(command.Connect(kWyndleClass), DeviceCommand::Connection::Connected);
    sim.detach(location);
    const uint32_t start = clock.Peek();
    EXPECT_EQ(
        wait.Send(link(), LengthRequest(), kLengthReply, kTimeoutMs, [](const QVPacket&) { return true; }),
        ReplyWait::Result::TimedOut);
    EXPECT_LT(qvclock::Elapsed(start, clock.Peek()), kTimeoutMs);
}

}  // namespace
