// The "Program Lumet" window follows its programmer's events.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QWidget>
#include <QtTest/QTest>
#include <functional>
#include <memory>

#include "app/lighting_editor/lumet_programmer.h"
#include "app/lighting_editor/lumet_programming.h"

namespace {

// Each test gets a shown, parentless form and a shown LumetProgramming window parented to it and
// fed by a fresh programmer. The window is held through a QPointer, so a test can see it become
// null once Qt deletes it.
class ProgrammingWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        form = std::make_unique<QWidget>();
        form->show();
        dialog = new LumetProgramming(form.get());
        dialog->SetProgrammer(programmer.get());
        dialog->show();
    }

    // Resetting the form also deletes the window, because a Qt parent deletes its children. The
    // programmer stays alive until the fixture itself is destroyed.
    void TearDown() override { form.reset(); }

    QString Status() const { return dialog->Status()->text(); }
    // Only a pure red WindowText colour counts. In the table below, just the code-space case
    // expects it.
    bool Red() const {
        return dialog->SegmentsUsedLabel()->palette().color(QPalette::WindowText) == QColor(255, 0, 0);
    }

    // Members are destroyed in reverse order, so when the fixture ends the programmer outlives
    // both the form and the window.
    std::unique_ptr<LumetProgrammer> programmer = std::make_unique<LumetProgrammer>(&LumetProgramming::Open);
    std::unique_ptr<QWidget> form;
    QPointer<LumetProgramming> dialog;
};

TEST_F(ProgrammingWindow, StartsConnectingWithItsCountsEmptyAndOkDisabled) {
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Program Lumet"));
    EXPECT_FALSE(dialog->isModal());
    EXPECT_EQ(dialog->parentWidget(), form.get());
    EXPECT_EQ(Status(), QStringLiteral("Connecting to the Lumet..."));
    EXPECT_EQ(dialog->ProgressBar()->minimum(), 0);
    EXPECT_EQ(dialog->ProgressBar()->maximum(), 100);
    EXPECT_EQ(dialog->ProgressBar()->value(), 0);
    EXPECT_TRUE(dialog->SegmentsUsedLabel()->text().isEmpty());
    EXPECT_TRUE(dialog->SegmentLimitLabel()->text().isEmpty());
    EXPECT_TRUE(dialog->MemoryInUseLabel()->text().isEmpty());
    EXPECT_FALSE(dialog->OKButton()->isEnabled());
    EXPECT_EQ(dialog->SegmentsUsedLabel()->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
}

TEST_F(ProgrammingWindow, ShowsEachOutcomeAndOnlyAnOutcomeEnablesOk) {
    struct Case {
        const char* name;
        std::function<void(LumetProgrammer&)> events;
        QString status;
        int bar;
        QString used, limit, memory;
        bool red;
        bool ok;
    };
    // The memory column is used over limit as a percentage with one decimal: 53 of 106 gives
    // 50.0%, 12 of 106 gives 11.3%, and 107 of 106 gives 100.9%.
    const std::vector<Case> cases{
        {"connection failed", [](LumetProgrammer& p) { emit p.ConnectionFailed(); },
         QStringLiteral("Unable to connect to the Lumet."), 0, QString(), QString(), QString(), false, true},
        {"programming",
         [](LumetProgrammer& p) {
             emit p.Connected();
             emit p.ProgrammingStarted(53, 106);
             emit p.DebugPrint(QStringLiteral("Starting...\r\n"));
         },
         QStringLiteral("Programming, please wait..."), 0, QStringLiteral("53"), QStringLiteral("106"),
         QStringLiteral("50.0%"), false, false},
        {"complete without a last progress",
         [](LumetProgrammer& p) {
             emit p.Connected();
             emit p.ProgrammingStarted(12, 106);
             emit p.ProgrammingComplete();
         },
         QStringLiteral("Programming complete."), 100, QStringLiteral("12"), QStringLiteral("106"),
         QStringLiteral("11.3%"), false, true},
        {"failed",
         [](LumetProgrammer& p) {
             emit p.Connected();
             emit p.ProgrammingStarted(106, 106);
             emit p.ProgrammingFailed();
         },
         QStringLiteral("Programming failed."), 0, QStringLiteral("106"), QStringLiteral("106"),
         QStringLiteral("100.0%"), false, true},
        {"code space",
         [](LumetProgrammer& p) {
             emit p.Connected();
             // Only this case skips ProgrammingStarted, so its counts and its red label must come
             // from the failure's own two arguments.
             emit p.ProgrammingFailedDueToCodeSpace(107, 106);
         },
         QStringLiteral("The Lumet controller can only hold 106 segments."), 0, QStringLiteral("107"),
         QStringLiteral("106"), QStringLiteral("100.9%"), true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a new window and a new programmer, so nothing shown by an earlier
        // case carries over. The first pass drops the window that SetUp made before the loop.
        TearDown();
        programmer = std::make_unique<LumetProgrammer>(&LumetProgramming::Open);
        SetUp();
        c.events(*programmer);
        EXPECT_EQ(Status(), c.status);
        EXPECT_EQ(dialog->ProgressBar()->value(), c.bar);
        EXPECT_EQ(dialog->SegmentsUsedLabel()->text(), c.used);
        EXPECT_EQ(dialog->SegmentLimitLabel()->text(), c.limit);
        EXPECT_EQ(dialog->MemoryInUseLabel()->text(), c.memory);
        EXPECT_EQ(Red(), c.red);
        EXPECT_EQ(dialog->OKButton()->isEnabled(), c.ok);
    }
}

TEST_F(ProgrammingWindow, ProgressFollowsTheProgrammer) {
    // A programmer that has not started counts as done.
    emit programmer->ProgressChanged();
    // The two checks together tie the bar to Progress() rather than to a fixed number.
    EXPECT_EQ(dialog->ProgressBar()->value(), programmer->Progress());
    EXPECT_EQ(dialog->ProgressBar()->value(), 100);
}

TEST_F(ProgrammingWindow, OutlivesItsProgrammerAndOkClosesIt) {
    emit programmer->ProgrammingFailed();
    // The window must keep its last status after its programmer is destroyed.
    programmer.reset();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(Status(), QStringLiteral("Programming failed."));
    QTest::mouseClick(dialog->OKButton(), Qt::LeftButton);
    // OK schedules the window's deletion rather than deleting it at once. The QPointer turns null
    // only after the pending deferred deletes are delivered.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(dialog) << "OK unloads the window";
}

}  // namespace
