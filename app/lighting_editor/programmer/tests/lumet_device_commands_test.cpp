// The lighting editor's device commands: the programming loop, the packets it is passed and the
// EEPROM dump, through the real link as the editor uses it.

#include <QPointer>

#include "app/lighting_editor/programmer/lumet_device_commands.h"
#include "app/lighting_editor/programmer/tests/programmer_fixture.h"

namespace lumettest {
namespace {

// Puts a LumetDeviceCommands on top of the programmer fixture and hands it every packet the link
// raises, so the tests drive the commands the way the editor does.
class DeviceCommands : public ProgrammerFixture {
  protected:
    // The fixture is set up first; each test then gets fresh commands that report through the
    // fixture's debugger.
    void SetUp() override {
        ProgrammerFixture::SetUp();
        commands = std::make_unique<LumetDeviceCommands>();
        commands->SetDebugger(&debugger);
        // What the interface object does for the hosted editor: every packet the link raises goes to it.
        QObject::connect(&QVComm::CommLink(), &QVCommLink::PacketReceived, commands.get(),
                         [this](QVPacket& packet) { commands->ProcessPacket(packet); });
    }

    // The commands go before the fixture's own teardown. Because they are the context object of
    // the PacketReceived connection, destroying them also drops that connection.
    void TearDown() override {
        commands.reset();
        ProgrammerFixture::TearDown();
    }

    // Runs the "Program" command; the window it showed.
    LumetProgramming* Program(const LumetProgramTracks& tracks) {
        // The tests read the outcome as soon as this returns, so they depend on the run having
        // ended by then.
        commands->ProgramController(form.get(), tracks, settings.tripPoints, settings.hysteresis,
                                    settings.maxCurrents, settings.noSignalTracks, settings.turnOffPoints);
        // The newest window is the last child found; it is nullptr if the command showed none.
        const QList<LumetProgramming*> windows = form->findChildren<LumetProgramming*>();
        return windows.isEmpty() ? nullptr : windows.back();
    }

    std::unique_ptr<LumetDeviceCommands> commands;
};

TEST_F(DeviceCommands, WithoutADeviceProgrammingEndsUnableToConnectWithTheLinkReleased) {
    Plug("");
    LumetProgramming* window = Program(OneSegmentPerTrack());
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->Status()->text(), QStringLiteral("Unable to connect to the Lumet."));
    EXPECT_TRUE(window->OKButton()->isEnabled());
    EXPECT_EQ(window->ProgressBar()->value(), 0);
    // After a failed connection, the commands keep no programmer, and none is left as a child of
    // the form.
    EXPECT_EQ(commands->QVProgrammer(), nullptr);
    EXPECT_TRUE(form->findChildren<LumetProgrammer*>().isEmpty());
    // The hourglass was switched on first and is off again at the end.
    EXPECT_EQ(prompts.HourglassChanges().front(), true);
    EXPECT_FALSE(PromptService::Current().Hourglass());
    ExpectLinkReleased();
}

TEST_F(DeviceCommands, DumpLinesCarryTheirChannelsPrefixAndTheLastOneLetsTheLinkGo) {
    const std::vector<std::pair<int32_t, QString>> prefixes{
        {25, QStringLiteral("programT: ")},     {26, QStringLiteral("programH: ")},
        {27, QStringLiteral("programL: ")},     {28, QStringLiteral("program: ")},
        {29, QStringLiteral("hysteresis: ")},   {30, QStringLiteral("defaults: ")},
        {31, QStringLiteral("turnoffpoints: ")}};
    QVCommLink& link = QVComm::CommLink();
    link.SetMaintainConnection(true);
    // Channels 24 and 32 lie just outside the dump's channels 25 to 31, and 20 is the programmer's
    // reply channel. None of them writes a line.
    for (int32_t channel : {24, 32, 20}) {
        QVPacket packet;
        packet.SetChannel(channel);
        packet.buffer().Append(1);
        commands->ProcessPacket(packet);
    }
    EXPECT_TRUE(lines.empty());
    for (const auto& [channel, prefix] : prefixes) {
        QVPacket packet;
        packet.SetChannel(channel);
        for (uint8_t byte : {1, 2, 3}) {
            packet.buffer().Append(byte);
        }
        // Every reply before channel 31 still leaves the link held.
        EXPECT_TRUE(link.MaintainConnection());
        commands->ProcessPacket(packet);
        EXPECT_EQ(lines.back(), prefix + QStringLiteral("1 2 3"));
    }
    EXPECT_EQ(lines.size(), 7u);
    // Only the reply on channel 31 lets the link go.
    EXPECT_FALSE(link.MaintainConnection());
}

TEST_F(DeviceCommands, DumpWithoutADeviceCouldNotConnect) {
    Plug("");
    commands->DumpEeprom();
    EXPECT_EQ(lines.back(), QStringLiteral("Couldn't connect."));
    EXPECT_FALSE(PromptService::Current().Hourglass());
    ExpectLinkReleased();
}

TEST_F(DeviceCommands, ADumpWhoseLastReplyNeverComesLetsTheLinkGo) {
    // Drops the first reply on channel 31, so the dump never receives its last line.
    devices.FaultReply(location, 31, 1, D2XXSIM_REPLY_DROP);
    commands->DumpEeprom();
    EXPECT_TRUE(HasLine(QStringLiteral("Connected. Requesting EEPROM.")));
    const std::vector<Request> log = DeviceLog();
    EXPECT_NE(std::find(log.begin(), log.end(), Request{149, {}}), log.end());
    auto written = [this](const QString& prefix) {
        return std::any_of(lines.begin(), lines.end(),
                           [&](const QString& line) { return line.startsWith(prefix); });
    };
    // Earlier channels, such as 25 and 30, were still written; only the line of the dropped
    // channel 31 is missing. The hourglass and the link are still released.
    EXPECT_TRUE(written(QStringLiteral("programT: ")));
    EXPECT_TRUE(written(QStringLiteral("defaults: ")));
    EXPECT_FALSE(written(QStringLiteral("turnoffpoints: ")));
    EXPECT_FALSE(PromptService::Current().Hourglass());
    ExpectLinkReleased();
}

TEST_F(DeviceCommands, DisconnectStopsMaintainingTheConnection) {
    QVComm::CommLink().SetMaintainConnection(true);
    commands->Disconnect();
    EXPECT_FALSE(QVComm::CommLink().MaintainConnection());
}

}  // namespace
}  // namespace lumettest
