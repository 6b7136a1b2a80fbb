/*
 * Tests the screens hosted by the main window and the Help > Troubleshooting actions. They run
 * against the simulated D2XX device layer (sim), a link stepped by the fixture, and scripted
 * prompts. The programmer tests write a blank chip's EEPROM and check that the chip is recognised
 * after it is replugged. The no-device tests check branding, links and centring. Troubleshooting
 * runs each table case through StartCase and EndCase, so that the cases share no chips, prompts or
 * window.
 */
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QtTest/QTest>
#include <algorithm>
#include <set>

#include "app/core/branding.h"
#include "app/core/branding_form.h"
#include "app/core/picture_box.h"
#include "app/link/link_chip_identity.h"
#include "app/link/qv_interface.h"
#include "app/shell/default_control.h"
#include "app/shell/programmer_control.h"
#include "app/shell/tests/frame_fixture.h"

namespace frametest {
namespace {

// Status texts the programmer screen shows. kFailed is also the text of the error prompt.
const QString kComplete = QStringLiteral("Programming complete.");
const QString kFailed = QStringLiteral("Error programming device.");

bool Contains(const std::vector<QString>& lines, const QString& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

using ProgrammerScreen = FrameTest;

// Starts with the no-device screen, then one Step swaps in the programmer for the blank chip. A
// click programs it: "Programming complete.", no prompts, hourglass on then off. The EEPROM now
// carries the Wyndle description, the Pellmark manufacturer and a PK serial with seven upper-case
// hex digits.
TEST_F(ProgrammerScreen, BlankChipIsProgrammedAndDetectedAsAWyndleAfterReplugging) {
    MakeLink(QStringLiteral("-program"), true);
    editors.Register(kWyndleClass, TestEditorTraits{});
    const uint32_t location = sim.attach("blank", 0);
    MainForm& window = MakeForm();
    window.show();
    // The no-device screen comes first and keeps the connection maintained.
    EXPECT_NE(qobject_cast<DefaultControl*>(window.UI()), nullptr);
    EXPECT_TRUE(link().MaintainConnection());

    Step();
    auto* programmer = qobject_cast<ProgrammerControl*>(window.UI());
    ASSERT_NE(programmer, nullptr);
    EXPECT_EQ(programmer->Label1()->text(), QStringLiteral("Wyndle Programmer"));
    EXPECT_TRUE(programmer->ProgramButton()->isEnabled());
    EXPECT_TRUE(programmer->StateLabel()->text().isEmpty());

    QTest::mouseClick(programmer->ProgramButton(), Qt::LeftButton);
    EXPECT_EQ(programmer->StateLabel()->text(), kComplete);
    EXPECT_TRUE(prompts.Shown().empty());
    EXPECT_EQ(prompts.HourglassChanges(), (std::vector<bool>{true, false}));
    const d2xxsim_eeprom programmed = sim.Eeprom(location);
    EXPECT_STREQ(programmed.description, "Wyndle");
    EXPECT_STREQ(programmed.manufacturer, "Pellmark");
    EXPECT_STREQ(programmed.manufacturerId, "PK");
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^PK[0-9A-F]{7}$"))
                    .match(QString::fromLatin1(programmed.serialNumber))
                    .hasMatch())
        << programmed.serialNumber;

    // Unplugged, the button goes off and the status is cleared.
    ASSERT_EQ(sim.detach(location), 1);
    Step();
    EXPECT_FALSE(programmer->ProgramButton()->isEnabled());
    EXPECT_TRUE(programmer->StateLabel()->text().isEmpty());

    // The link, now plugged into the Wyndle, is selected as a branded link and identified.
    ASSERT_EQ(sim.attach("wyndle", location), location);
    ASSERT_EQ(sim.eeprom_write(location, &programmed), 1);
    // Cleared so that Contains only sees what is logged after the chip is replugged with its new
    // EEPROM.
    lines.clear();
    Step(6, 600);
    EXPECT_TRUE(Contains(lines, QStringLiteral("Detected product 'Wyndle'."))) << lines.size();
    EXPECT_EQ(link().Class(), kWyndleClass);
    EXPECT_TRUE(link().ready());
    // The programmer screen has no UnloadUI: it stays, told that it is not the screen asked for.
    EXPECT_EQ(window.UI(), programmer);
    EXPECT_FALSE(window.Interface()->ready());
    EXPECT_FALSE(programmer->ProgramButton()->isEnabled());
}

// With EEPROM writes refused, the label and a warning prompt titled "Error" both show kFailed, and
// the hourglass is off again. Faults are cleared before the chip is read back, and its description
// and serial are unchanged. The button stays enabled, and a second click completes.
TEST_F(ProgrammerScreen, FailedWriteIsReportedAndLeavesTheChipAsItWas) {
    MakeLink(QStringLiteral("-program"));
    const uint32_t location = sim.attach("blank", 0);
    MainForm& window = MakeForm();
    Step();
    auto* programmer = qobject_cast<ProgrammerControl*>(window.UI());
    ASSERT_NE(programmer, nullptr);
    const d2xxsim_eeprom before = sim.Eeprom(location);
    ASSERT_EQ(sim.set_faults(location, D2XXSIM_FAULT_REFUSE_EEPROM), 1);

    programmer->ProgramButton()->click();
    EXPECT_EQ(programmer->StateLabel()->text(), kFailed);
    ASSERT_EQ(prompts.Shown().size(), 1u);
    const MessageRequest& shown = prompts.Shown()[0].message;
    EXPECT_EQ(shown.text, kFailed);
    EXPECT_EQ(shown.title, QStringLiteral("Error"));
    EXPECT_EQ(shown.icon, PromptIcon::Warning);
    EXPECT_FALSE(prompts.Hourglass());
    ASSERT_EQ(sim.set_faults(location, 0), 1);
    EXPECT_STREQ(sim.Eeprom(location).description, before.description);
    EXPECT_STREQ(sim.Eeprom(location).serialNumber, before.serialNumber);

    // The user may try again.
    EXPECT_TRUE(programmer->ProgramButton()->isEnabled());
    programmer->ProgramButton()->click();
    EXPECT_EQ(programmer->StateLabel()->text(), kComplete);
}

// Two hundred serials, each PK followed by seven upper-case hex digits. Their 1400 digits together
// must use all 16 hex digits, and the serials must not all be equal.
TEST(SerialNumbers, ArePrefixedUpperCaseHexDrawnFromTheWholeRange) {
    const QRegularExpression form(QStringLiteral("^PK[0-9A-F]{7}$"));
    std::set<QChar> digits;
    std::set<QString> serials;
    for (int i = 0; i < 200; ++i) {
        const QString serial = QVSerialNumber::NewSerialNumber();
        ASSERT_TRUE(form.match(serial).hasMatch()) << serial.toStdString();
        serials.insert(serial);
        for (QChar c : serial.mid(2)) {
            digits.insert(c);
        }
    }
    EXPECT_EQ(digits.size(), 16u);
    EXPECT_GT(serials.size(), 1u);
}

using NoDeviceScreen = FrameTest;

// The main frame is visible only when the brand is the maker, while the logo always shows, sized
// as the branding logo. Clicking the logo opens the brand URL through the recorded desktop. After
// a resize, the frame's offset equals half the spare space, using integer division: for example,
// an 800-wide screen and a 300-wide frame give a left of 250.
TEST_F(NoDeviceScreen, ShowsOnlyTheBrandLogoInThisEditionAndCentresItsFrame) {
    MakeLink(QStringLiteral("-program"));
    MainForm& window = MakeForm();
    window.show();
    auto* screen = qobject_cast<DefaultControl*>(window.UI());
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->MainFrame()->isVisible(), Branding::BrandIsMaker());
    EXPECT_TRUE(screen->Logo()->isVisible());
    EXPECT_EQ(screen->Logo()->pixmap().size(), BrandingForm::Get().LogoPicture().size());
    EXPECT_EQ(screen->HelperLabel()->text(),
              QStringLiteral("Please plug in a supported Quorvane Works product, or choose one from below:"));
    EXPECT_EQ(screen->LumetLabel()->text(), QStringLiteral("Lumet"));

    UrlRecorder desktop({QStringLiteral("http"), QStringLiteral("https")});
    QTest::mouseClick(screen->Logo(), Qt::LeftButton);
    EXPECT_EQ(desktop.opened, std::vector<QString>{Branding::BrandURL});

    window.resize(800, 600);
    QCoreApplication::processEvents();
    const QRect frame = screen->MainFrame()->geometry();
    EXPECT_EQ(frame.left(), (screen->width() - frame.width()) / 2);
    EXPECT_EQ(frame.top(), (screen->height() - frame.height()) / 2);
}

// The frame is shown by hand so the product picture can be clicked even when this edition hides
// it. The window finds no editor for the Lumet class, logs that, and keeps the no-device screen.
TEST_F(NoDeviceScreen, ProductPictureAsksForTheLightingEditorWhichThisProgramLacks) {
    MakeLink(QStringLiteral("-program"), true);
    MainForm& window = MakeForm();
    window.show();
    auto* screen = qobject_cast<DefaultControl*>(window.UI());
    ASSERT_NE(screen, nullptr);
    screen->MainFrame()->show();
    QTest::mouseClick(screen->LumetPicture(), Qt::LeftButton);
    EXPECT_EQ(window.UI(), screen);
    EXPECT_EQ(lines.back(), QStringLiteral("No editor for class 'Tavrel.LumetControl'."));
}

// Each case starts afresh (no chips, nothing shown, a new link and window over the Wyndle's test
// editor) and ends with the window and the device closed.
class Troubleshooting : public FrameTest {
  protected:
    // Resets the simulator and prompts, then registers the editor before making the link and the
    // window, so the window hosts a fresh link.
    void StartCase() {
        sim.reset();
        prompts.Clear();
        editors.Register(kWyndleClass, TestEditorTraits{});
        MakeLink();
        MakeForm();
    }

    // Destroys the window, runs its deferred deletions and closes the device, so the next case
    // attaches to a closed link.
    void EndCase() {
        form.reset();
        DeleteLaterNow();
        QVLib::CloseDevice();
    }
};

// Three outcomes, each with its own prompt. With no device, the link is never used, so the
// hourglass never changes. With a device attached, faults are cleared before the serial is read
// back. The serial changes only when the write was not refused.
TEST_F(Troubleshooting, ReprogramReportsEachOutcome) {
    const QString success = QStringLiteral(
        "Wyndle EEPROM reprogramming complete.\r\n\r\nPlease disconnect and reconnect the Wyndle for the "
        "change "
        "to take effect.");
    struct Case {
        const char* name;
        bool attached;
        uint32_t faults;
        QString text;
        QString title;
        PromptIcon icon;
    };
    const Case cases[] = {
        {"no device", false, 0, QStringLiteral("No Wyndle is connected."), QStringLiteral("Error"),
         PromptIcon::Critical},
        {"written", true, 0, success, QStringLiteral("Success"), PromptIcon::Information},
        {"refused", true, D2XXSIM_FAULT_REFUSE_EEPROM,
         QStringLiteral("An error occured reprogramming the Wyndle EEPROM."), QStringLiteral("Error"),
         PromptIcon::Information},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartCase();
        // Stays 0 and unused in the case without a device.
        uint32_t location = 0;
        std::string serialBefore;
        if (c.attached) {
            location = sim.attach("wyndle", 0);
            Step();
            ASSERT_TRUE(link().IsConnected());
            serialBefore = sim.Eeprom(location).serialNumber;
            sim.set_faults(location, c.faults);
        }
        Item("mnuHelpTroubleshootingReprogramTavrelEEPROM")->trigger();
        ASSERT_EQ(prompts.Shown().size(), 1u);
        const MessageRequest& shown = prompts.Shown()[0].message;
        EXPECT_EQ(shown.text, c.text);
        EXPECT_EQ(shown.title, c.title);
        EXPECT_EQ(shown.icon, c.icon);
        EXPECT_FALSE(prompts.Hourglass());
        if (!c.attached) {
            // The link is not touched at all.
            EXPECT_TRUE(prompts.HourglassChanges().empty());
        } else {
            sim.set_faults(location, 0);
            EXPECT_EQ(sim.Eeprom(location).serialNumber != serialBefore, c.faults == 0);
        }
        EndCase();
    }
}

// The opened-only case ends one reset pulse higher and the negotiated case two higher. Either way,
// the link ends up unnegotiated and no longer maintaining its connection, with the hourglass on
// then off and no prompt shown.
TEST_F(Troubleshooting, PowerCyclePulsesTheResetLineOfTheAttachedDevice) {
    struct Case {
        const char* name;
        bool negotiated;
        uint32_t pulses;  // the unnegotiation asks for a reset of its own before the power cycle's
    };
    const Case cases[] = {{"opened only", false, 1}, {"negotiated", true, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartCase();
        const uint32_t location = sim.attach("wyndle", 0);
        link().SetMaintainConnection(c.negotiated);
        Step(3, 600);
        ASSERT_TRUE(link().IsConnected());
        ASSERT_EQ(sim.Line(location).negotiated, c.negotiated ? 1 : 0);
        const uint32_t before = sim.Line(location).resetPulses;
        // Auto-advance is switched on only around the power-cycle trigger and back to 0 before the
        // checks.
        clock.SetAutoAdvance(1);

        Item("mnuHelpTroubleshootingPowerCycle")->trigger();
        clock.SetAutoAdvance(0);
        EXPECT_EQ(sim.Line(location).resetPulses, before + c.pulses);
        EXPECT_EQ(sim.Line(location).negotiated, 0);
        EXPECT_FALSE(link().MaintainConnection());
        EXPECT_EQ(prompts.HourglassChanges(), (std::vector<bool>{true, false}));
        EXPECT_TRUE(prompts.Shown().empty());
        EndCase();
    }
}

}  // namespace
}  // namespace frametest
