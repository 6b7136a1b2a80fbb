// In this edition the link reaches the Wyndle, not the Lumet: both device commands of the lighting
// editor give up and leave the link released, so the Wyndle is not kept greeted.

#include "app/lighting_editor/programmer/lumet_device_commands.h"
#include "app/lighting_editor/programmer/tests/programmer_fixture.h"

namespace lumettest {
namespace {

class WrongProduct : public ProgrammerFixture {
  protected:
    WrongProduct() { initialChips = "wyndle"; }

    void SetUp() override {
        ProgrammerFixture::SetUp();
        commands.SetDebugger(&debugger);
    }

    LumetDeviceCommands commands;
};

TEST_F(WrongProduct, ProgrammingIsUnableToConnectAndReleasesTheLink) {
    commands.ProgramController(form.get(), OneSegmentPerTrack(), settings.tripPoints, settings.hysteresis,
                               settings.maxCurrents, settings.noSignalTracks, settings.turnOffPoints);
    EXPECT_TRUE(
        HasLine(QStringLiteral("Wrong product: got 'Tavrel.WyndleControl', needed 'Tavrel.LumetControl'.")));
    auto* window = form->findChild<LumetProgramming*>();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->Status()->text(), QStringLiteral("Unable to connect to the Lumet."));
    EXPECT_TRUE(ProgrammerRequests().empty());
    ExpectLinkReleased();
}

TEST_F(WrongProduct, TheDumpCouldNotConnectAndReleasesTheLink) {
    commands.DumpEeprom();
    EXPECT_EQ(lines.back(), QStringLiteral("Couldn't connect."));
    const std::vector<Request> log = DeviceLog();
    EXPECT_TRUE(std::none_of(log.begin(), log.end(), [](const Request& r) { return r.channel == 149; }));
    EXPECT_FALSE(QVComm::CommLink().MaintainConnection());
}

}  // namespace
}  // namespace lumettest
