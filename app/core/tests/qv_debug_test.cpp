/*
 * Tests QVDebug. Assert shows a box and then throws, and DebugWriteLine lines reach a QVDebugger
 * only when the debug switch is on and a debugger is set. DebugForm shows those lines, places
 * itself wholly on screen and lays out its text box on resize. The fixture installs scripted
 * prompts so assertion boxes are recorded, and TearDown clears the debugger and every switch so no
 * state leaks into the next test.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include "app/core/qv_debug.h"
#include "app/core/startup_switches.h"
#include "tools/testsupport/scripted_prompt_service.h"

namespace {

class DebugOutput : public ::testing::Test {
  protected:
    void TearDown() override {
        QVDebug::SetDebugger(nullptr);
        Startup::ApplySwitches({});
    }
    static void UseDebugSwitch(bool on) {
        Startup::CommandLine line;
        line.debug = on;
        Startup::ApplySwitches(line);
    }
    ScriptedPromptService prompts;
    ScopedPromptService usePrompts{prompts};
};

TEST_F(DebugOutput, AssertShowsTheBoxThenThrows) {
    EXPECT_NO_THROW(QVDebug::Assert(true, QStringLiteral("never")));
    EXPECT_TRUE(prompts.Shown().empty());

    // Each failing Assert shows its box before throwing. The text is "Assertion failed." alone, or
    // followed by a CR LF blank line and the message.
    EXPECT_THROW(QVDebug::Assert(false), QVDebug::AssertionFailure);
    EXPECT_THROW(QVDebug::Assert(false, QStringLiteral("Index out of range")), QVDebug::AssertionFailure);
    ASSERT_EQ(prompts.Shown().size(), 2u);
    for (const auto& shown : prompts.Shown()) {
        EXPECT_EQ(shown.message.title, QStringLiteral("Tavrel"));
        EXPECT_EQ(shown.message.icon, PromptIcon::None);
        EXPECT_EQ(shown.message.buttons, PromptButtons(QMessageBox::Ok));
    }
    EXPECT_EQ(prompts.Shown()[0].message.text, QStringLiteral("Assertion failed."));
    EXPECT_EQ(prompts.Shown()[1].message.text, QStringLiteral("Assertion failed.\r\n\r\nIndex out of range"));
}

TEST_F(DebugOutput, LinesReachTheDebuggerOnlyWithTheDebugSwitch) {
    QVDebugger debugger;
    std::vector<QString> lines;
    QObject::connect(&debugger, &QVDebugger::WritingLine, [&](const QString& s) { lines.push_back(s); });

    // Four writes but only two arrive: the first comes before any debugger is set, and the last
    // after the switch is off. An empty line still passes through.
    UseDebugSwitch(true);
    QVDebug::DebugWriteLine(QStringLiteral("before the debugger was set"));
    QVDebug::SetDebugger(&debugger);
    QVDebug::DebugWriteLine(QStringLiteral("one"));
    QVDebug::DebugWriteLine(QString());
    UseDebugSwitch(false);
    QVDebug::DebugWriteLine(QStringLiteral("without -debug"));

    EXPECT_EQ(lines, (std::vector<QString>{QStringLiteral("one"), QString()}));
}

TEST_F(DebugOutput, ADestroyedDebuggerIsDropped) {
    UseDebugSwitch(true);
    {
        // The debugger is destroyed while still set, so the later write must not reach it; the
        // test fails on a crash or fatal failure.
        QVDebugger debugger;
        QVDebug::SetDebugger(&debugger);
    }
    EXPECT_NO_FATAL_FAILURE(QVDebug::DebugWriteLine(QStringLiteral("nobody listens")));
}

TEST_F(DebugOutput, WindowOpensAtTheFirstLineAndClearStartsAtTheTop) {
    QVDebugger debugger;
    DebugForm form;
    form.SetDebugger(&debugger);
    QVDebug::SetDebugger(&debugger);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Debug Output"));
    EXPECT_EQ(form.ClearButton()->text(), QStringLiteral("Clear"));

    // The form shows itself only when a line actually arrives, so this line, dropped without the
    // switch, leaves it hidden.
    QVDebug::DebugWriteLine(QStringLiteral("dropped without -debug"));
    EXPECT_FALSE(form.isVisible());

    UseDebugSwitch(true);
    QVDebug::DebugWriteLine(QStringLiteral("2 device(s)."));
    EXPECT_TRUE(form.isVisible());
    // The user typing somewhere in the middle does not move where the next line goes.
    QTextCursor cursor = form.DebugText()->textCursor();
    cursor.setPosition(0);
    form.DebugText()->setTextCursor(cursor);
    QVDebug::DebugWriteLine(QStringLiteral("  Candidate device 0:"));
    // Each written line is followed by a blank line, so two writes give two double newlines at the
    // end of the text.
    EXPECT_EQ(form.DebugText()->toPlainText(), QStringLiteral("2 device(s).\n\n  Candidate device 0:\n\n"));

    QTest::mouseClick(form.ClearButton(), Qt::LeftButton);
    EXPECT_TRUE(form.DebugText()->toPlainText().isEmpty());
    QVDebug::DebugWriteLine(QStringLiteral("Ready."));
    EXPECT_EQ(form.DebugText()->toPlainText(), QStringLiteral("Ready.\n\n"));

    form.Done();
    EXPECT_FALSE(form.isVisible());
}

// The window opens over its main window, but whole on the screen wherever the main window sits.
TEST_F(DebugOutput, WindowOpensWholeOnTheScreen) {
    UseDebugSwitch(true);
    QVDebugger debugger;
    QVDebug::SetDebugger(&debugger);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    struct Case {
        const char* where;
        QRect main;
    };
    const Case cases[] = {
        {"middle", QRect(screen.center() - QPoint(200, 150), QSize(400, 300))},
        {"bottom edge", QRect(screen.left() + 100, screen.bottom() - 100, 400, 300)},
        {"right edge", QRect(screen.right() - 100, screen.top() + 100, 400, 300)},
        {"above and left", QRect(screen.left() - 300, screen.top() - 250, 400, 300)},
        {"larger than the screen", QRect(screen.topLeft(), screen.size() * 2)},
    };
    // For each main window position, a new form parented to the main window gets one line. It must
    // lie wholly inside the available geometry. When the main window is itself wholly on screen,
    // the two share a centre.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        QWidget main;
        main.setGeometry(c.main);
        main.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
        DebugForm form(&main);
        form.SetDebugger(&debugger);
        QVDebug::DebugWriteLine(QStringLiteral("Connected. Requesting EEPROM."));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        EXPECT_TRUE(screen.contains(form.frameGeometry()))
            << form.frameGeometry().x() << "," << form.frameGeometry().y() << " "
            << form.frameGeometry().width() << "x" << form.frameGeometry().height();
        if (screen.contains(main.frameGeometry())) {
            EXPECT_EQ(form.frameGeometry().center(), main.frameGeometry().center());
        }
    }
}

TEST_F(DebugOutput, ResizeKeepsTheTextBoxInsideTheWindow) {
    DebugForm form;
    const QPoint buttonPlace = form.ClearButton()->pos();
    struct Case {
        QSize window;
        QSize text;
    };
    // The text box gives up 15 pixels of width and 49 of height to the layout, but never goes
    // negative: a 10x20 window gives 0x0 rather than -5x-29. The Clear button keeps its place
    // throughout.
    const Case cases[] = {
        {{600, 400}, {600 - 15, 400 - 49}},
        {{200, 100}, {185, 51}},
        {{10, 20}, {0, 0}},
    };
    for (const auto& c : cases) {
        form.resize(c.window);
        form.show();
        QApplication::processEvents();
        EXPECT_EQ(form.DebugText()->size(), c.text) << c.window.width() << "x" << c.window.height();
        EXPECT_EQ(form.ClearButton()->pos(), buttonPlace);
    }
}

}  // namespace
