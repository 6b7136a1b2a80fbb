#include <gtest/gtest.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "app/core/qv_debug.h"
#include "app/core/scripted_prompt_service.h"
#include "app/core/startup_switches.h"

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
    EXPECT_EQ(form.DebugText()->toPlainText(), QStringLiteral("2 device(s).\n\n  Candidate device 0:\n\n"));

    QTest::mouseClick(form.ClearButton(), Qt::LeftButton);
    EXPECT_TRUE(form.DebugText()->toPlainText().isEmpty());
    QVDebug::DebugWriteLine(QStringLiteral("Ready."));
    EXPECT_EQ(form.DebugText()->toPlainText(), QStringLiteral("Ready.\n\n"));

    form.Done();
    EXPECT_FALSE(form.isVisible());
}

TEST_F(DebugOutput, ResizeKeepsTheTextBoxInsideTheWindow) {
    DebugForm form;
    const QPoint buttonPlace = form.ClearButton()->pos();
    struct Case {
        QSize window;
        QSize text;
    };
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
