// The shell's screens in both editions: everything that shows or writes the product word follows the
// edition's constants.

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <string>
#include <vector>

#include "app/core/branding.h"
#include "app/link/editor_factory.h"
#include "app/link/qv_comm_link.h"
#include "app/qvlib/qvlib.h"
#include "app/shell/about_form.h"
#include "app/shell/default_control.h"
#include "app/shell/main_form.h"
#include "app/shell/programmer_control.h"
#include "app/shell/registry_key.h"
#include "app/shell/shell_screens.h"
#include "tools/testsupport/simulated_program.h"

namespace {

// Each test runs under a private home, with one device plugged in, the user hive selected, the
// shell's screens registered and the -program switch applied before the link is made.
class Edition : public ::testing::Test, private qvtest::ScopedHome, protected qvtest::SimulatedProgram {
  protected:
    Edition() : SimulatedProgram(5000) {
        devices.Plug("");
        QVRegistry::SelectUserHive();
        RegisterShellScreens(editors);
        app_.ApplySwitches(QStringLiteral("-program"));
        link = &app_.MakeLink();
    }
    // The window is destroyed first, while the devices it may use still exist.
    ~Edition() override {
        window.reset();
        ReleaseDevices();
    }

    // The update timer is stopped, so the screen changes only when a test calls link->Update();
    // the window opens with an empty document.
    MainForm& MakeWindow() {
        window = std::make_unique<MainForm>(editors);
        window->UpdateTimer()->stop();
        window->Initialize(QString());
        return *window;
    }

    EditorFactory editors;
    QVCommLink* link = nullptr;
    std::unique_ptr<MainForm> window;
};

TEST_F(Edition, CaptionsAndTheProductChoiceFollowTheEdition) {
    const QString& p = Branding::ProductName;
    MainForm& form = MakeWindow();
    EXPECT_EQ(form.windowTitle(), p);
    // Each troubleshooting menu caption embeds the product word between fixed text that carries
    // the accelerator.
    EXPECT_EQ(form.MenuItem(QStringLiteral("mnuHelpTroubleshootingPowerCycle"))->text(),
              QStringLiteral("Power &Cycle ") + p + QStringLiteral("-Attached Device"));
    EXPECT_EQ(form.MenuItem(QStringLiteral("mnuHelpTroubleshootingReinstallTavrelDrivers"))->text(),
              QStringLiteral("Reinstall ") + p + QStringLiteral(" &Drivers"));
    EXPECT_EQ(form.MenuItem(QStringLiteral("mnuHelpTroubleshootingReprogramTavrelEEPROM"))->text(),
              QStringLiteral("Reprogram ") + p + QStringLiteral(" &EEPROM"));

    form.show();
    auto* screen = qobject_cast<DefaultControl*>(form.UI());
    ASSERT_NE(screen, nullptr);
    // Only the maker's own edition offers the product choice.
    EXPECT_EQ(screen->MainFrame()->isVisible(), Branding::BrandIsMaker());

    AboutForm about;
    EXPECT_EQ(about.windowTitle(), QStringLiteral("About ") + p);
    EXPECT_EQ(about.Label1()->text(), p);
}

TEST_F(Edition, ProgrammerWritesTheEditionsIdentity) {
    const uint32_t location = sim.attach("blank", 0);
    MainForm& form = MakeWindow();
    // After an update with a blank device attached, the window shows the programmer screen.
    link->Update();
    auto* programmer = qobject_cast<ProgrammerControl*>(form.UI());
    ASSERT_NE(programmer, nullptr);
    EXPECT_EQ(programmer->Label1()->text(), Branding::ProductName + QStringLiteral(" Programmer"));
    // The click programs the device; the EEPROM is then read back from the simulator and its
    // identity strings compared with the branding constants.
    programmer->ProgramButton()->click();
    const d2xxsim_eeprom eeprom = sim.Eeprom(location);
    EXPECT_EQ(QString::fromUtf8(eeprom.description), Branding::ProductName);
    EXPECT_EQ(QString::fromUtf8(eeprom.manufacturer), Branding::BrandName);
    EXPECT_EQ(QString::fromUtf8(eeprom.manufacturerId), Branding::ManufacturerID);
    EXPECT_TRUE(QString::fromUtf8(eeprom.serialNumber).startsWith(Branding::ManufacturerID));
}

// The names of the screen's shown controls that lie outside it, or over another one.
std::string NotShownWhole(const QWidget* screen) {
    // Only direct children that are visible are checked. Each one is compared with the visible
    // ones before it, so an overlapping pair is reported once, later name first: A then B
    // overlapping gives "B over A; ". An empty result means no fault.
    std::string faults;
    std::vector<const QWidget*> shown;
    for (const QWidget* control : screen->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!control->isVisible()) {
            continue;
        }
        if (!screen->rect().contains(control->geometry())) {
            faults += control->objectName().toStdString() + " outside; ";
        }
        for (const QWidget* other : shown) {
            if (other->geometry().intersects(control->geometry())) {
                faults +=
                    control->objectName().toStdString() + " over " + other->objectName().toStdString() + "; ";
            }
        }
        shown.push_back(control);
    }
    if (!screen->parentWidget()->rect().contains(screen->geometry())) {
        faults += "screen outside the window";
    }
    return faults;
}

// Neither screen suggests a size: the window shows each of them whole, the programmer screen too when
// it follows the no-device screen in the open window.
TEST_F(Edition, TheProgramModeWindowShowsItsScreensWhole) {
    const uint32_t location = sim.attach("blank", 0);
    MainForm& form = MakeWindow();
    form.show();
    // Lets pending events run, so the geometries read below reflect the shown window.
    QCoreApplication::processEvents();
    ASSERT_NE(qobject_cast<DefaultControl*>(form.UI()), nullptr);
    EXPECT_EQ(NotShownWhole(form.UI()), "");

    link->Update();
    QCoreApplication::processEvents();
    auto* programmer = qobject_cast<ProgrammerControl*>(form.UI());
    ASSERT_NE(programmer, nullptr);
    programmer->ProgramButton()->click();
    // Stops the test if programming did not complete, before the layout is checked.
    ASSERT_EQ(programmer->StateLabel()->text(), QStringLiteral("Programming complete."));
    EXPECT_EQ(NotShownWhole(programmer), "");
    // A nonzero first byte shows that a serial number was written.
    EXPECT_GT(sim.Eeprom(location).serialNumber[0], 0);
}

}  // namespace
