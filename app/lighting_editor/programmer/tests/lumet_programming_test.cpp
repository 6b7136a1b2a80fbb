// The "Program Lumet" window follows its programmer's events.

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <QtTest/QTest>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/lighting_editor/programmer/lumet_programmer.h"
#include "app/lighting_editor/programmer/lumet_programming.h"
#include "app/lighting_editor/programmer/tests/programmer_fixture.h"
#include "bench/own_display.h"

namespace {

class ProgrammingWindow : public ::testing::Test {
  protected:
    // The dialog is parented to the shown form, so it is a non-modal child window that the form's
    // deletion also deletes; the programmer must already exist because SetProgrammer is given its
    // raw pointer.
    void SetUp() override {
        form = std::make_unique<QWidget>();
        form->show();
        dialog = new LumetProgramming(form.get());
        dialog->SetProgrammer(programmer.get());
        dialog->show();
    }

    // Only the form is reset: as the dialog's Qt parent it deletes the dialog, and the QPointer
    // then reads null. The programmer is left for the test or a rebuild to replace.
    void TearDown() override { form.reset(); }

    QString Status() const { return dialog->Status()->text(); }
    // Red means the segments-used label's WindowText colour is exactly 255,0,0; only the
    // code-space outcome expects it.
    bool Red() const {
        return dialog->SegmentsUsedLabel()->palette().color(QPalette::WindowText) == QColor(255, 0, 0);
    }

    // Members are destroyed in reverse order, so the form and the dialog it owns go before the
    // programmer, and the dialog never outlives the programmer during teardown. The constructor
    // argument is the callable that later receives the owner and the programmer, as the
    // DrawnWindow test shows with its own lambda.
    std::unique_ptr<LumetProgrammer> programmer = std::make_unique<LumetProgrammer>(&LumetProgramming::Open);
    std::unique_ptr<QWidget> form;
    // QPointer rather than a raw pointer, so tests can see the dialog has been deleted instead of
    // reading freed memory.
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
    // The mask drops the vertical alignment bits, so only the horizontal placement has to be
    // right-aligned.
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
    // Memory in use is used over limit as a percent with one decimal: 53/106 gives 50.0%, 12/106 =
    // 11.32 gives 11.3%, 106/106 gives 100.0%, and 107/106 = 100.94 gives 100.9%. Completion puts
    // the bar at 100 even with no ProgressChanged before it.
    const std::vector<Case> cases{
        {"connection failed", [](LumetProgrammer& p) { emit p.ConnectionFailed(); },
         QStringLiteral("Unable to connect to the Lumet."), 0, QString(), QString(), QString(), false, true},
        {"programming",
         [](LumetProgrammer& p) {
             emit p.Connected();
             emit p.ProgrammingStarted(53, 106);
             // A debug line arriving mid-run must leave the status, counts and OK state as
             // ProgrammingStarted set them.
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
             emit p.ProgrammingFailedDueToCodeSpace(107, 106);
         },
         QStringLiteral("The Lumet controller can only hold 106 segments."), 0, QStringLiteral("107"),
         QStringLiteral("106"), QStringLiteral("100.9%"), true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case rebuilds the whole fixture: TearDown deletes the old dialog, then the old
        // programmer is replaced, then SetUp opens a fresh dialog, so no case sees another's
        // labels or colour.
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
    // The bar copies Progress() on each ProgressChanged; before any run Progress() reports 100.
    EXPECT_EQ(dialog->ProgressBar()->value(), programmer->Progress());
    EXPECT_EQ(dialog->ProgressBar()->value(), 100);
}

TEST_F(ProgrammingWindow, OutlivesItsProgrammerAndOkClosesIt) {
    emit programmer->ProgrammingFailed();
    // Deleting the programmer while the dialog lives must not delete or break the dialog, which
    // still shows the last status.
    programmer.reset();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(Status(), QStringLiteral("Programming failed."));
    QTest::mouseClick(dialog->OKButton(), Qt::LeftButton);
    // Deletions requested with deleteLater arrive as DeferredDelete events; flushing them here
    // lets the QPointer become null without running an event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(dialog) << "OK unloads the window";
}

// The room a label gives its text, against the text at the label's font.
::testing::AssertionResult ShownWhole(const QLabel* label, const QString& text) {
    // Room is the contents width less both margins and any positive indent; a negative indent
    // counts as zero. For a 100-pixel contents rect, margin 2 and indent -1 the room is 96.
    const int room = label->contentsRect().width() - 2 * label->margin() - std::max(label->indent(), 0);
    const int needed = QFontMetrics(label->font()).horizontalAdvance(text);
    if (needed <= room) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << label->objectName().toStdString() << " cuts \"" << text.toStdString() << "\": " << needed
           << " pixels in " << room << " at " << label->font().toString().toStdString();
}

// The same checks run at the program's font and at one and a half times its point size, each on a
// freshly built window.
TEST_F(ProgrammingWindow, EveryCaptionAndTheWidestCountsAreShownWholeAtTheProgramsFont) {
    const QFont programFont = QApplication::font();
    QFont larger = programFont;
    larger.setPointSizeF(programFont.pointSizeF() * 1.5);
    const QString widestStatus[] = {QStringLiteral("Connecting to the Lumet..."),
                                    QStringLiteral("Programming, please wait..."),
                                    QStringLiteral("Programming complete."),
                                    QStringLiteral("Programming failed."),
                                    QStringLiteral("Unable to connect to the Lumet."),
                                    QStringLiteral("The Lumet controller can only hold 106 segments.")};
    // The destructor restores the program's font on every exit, including the early return an
    // ASSERT makes, so later tests keep the usual font.
    struct FontBack {
        QFont font;
        ~FontBack() { QApplication::setFont(font); }
    } fontBack{programFont};
    for (const QFont& font : {programFont, larger}) {
        SCOPED_TRACE(font.toString().toStdString());
        // The font is set before SetUp so the rebuilt window's widgets take it from the start.
        QApplication::setFont(font);
        TearDown();
        programmer = std::make_unique<LumetProgrammer>(&LumetProgramming::Open);
        SetUp();
        for (const char* name : {"Label1", "Label2", "Label3"}) {
            const auto* label = dialog->findChild<QLabel*>(QString::fromLatin1(name));
            ASSERT_NE(label, nullptr);
            EXPECT_TRUE(ShownWhole(label, label->text()));
        }
        EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("Label1"))->text(),
                  QStringLiteral("Segments Used"));
        // Every status text the window can show, including the longest code-space message, must
        // fit the status label, not only the one on show.
        for (const QString& text : widestStatus) {
            EXPECT_TRUE(ShownWhole(dialog->Status(), text));
        }
        // Ten times the controller's memory: every count the labels show as the run reports it.
        emit programmer->ProgrammingFailedDueToCodeSpace(1059, 106);
        // 1059/106 = 9.9906, so the label shows 999.1%; this is the widest count the run reports.
        EXPECT_EQ(dialog->MemoryInUseLabel()->text(), QStringLiteral("999.1%"));
        for (QLabel* value : {dialog->SegmentsUsedLabel(), dialog->SegmentLimitLabel(),
                              dialog->MemoryInUseLabel(), dialog->Status()}) {
            EXPECT_TRUE(ShownWhole(value, value->text()));
        }
        // 999.9% and 100.0% are checked as text too, since they are the widest forms with three or
        // four digits.
        EXPECT_TRUE(ShownWhole(dialog->MemoryInUseLabel(), QStringLiteral("999.9%")));
        EXPECT_TRUE(ShownWhole(dialog->MemoryInUseLabel(), QStringLiteral("100.0%")));
        // The designed places stay.
        EXPECT_EQ(dialog->MemoryInUseLabel()->geometry(), QRect(104, 120, 41, 17));
        EXPECT_EQ(dialog->size(), QSize(312, 145));
    }
}

}  // namespace

// The window on the screen: drawn before the connect begins and following the run while it goes on.
namespace lumettest {
namespace {

// What the window system shows of the widget, against what the widget draws.
::testing::AssertionResult OnTheScreen(QWidget* widget) {
    QWidget* window = widget->window();
    // An unexposed window has nothing on screen to grab, so it fails at once.
    if (!window->windowHandle() || !window->windowHandle()->isExposed()) {
        return ::testing::AssertionFailure() << "the window is not exposed";
    }
    const QPoint at = widget->mapTo(window, QPoint(0, 0));
    // The grab takes the widget's rectangle out of its window through the window system; both
    // images are converted to RGB32 so a format or alpha difference alone does not fail the match.
    const QImage shown = window->screen()
                             ->grabWindow(window->winId(), at.x(), at.y(), widget->width(), widget->height())
                             .toImage()
                             .convertToFormat(QImage::Format_RGB32);
    const QImage drawn = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    if (shown != drawn) {
        return ::testing::AssertionFailure()
               << widget->objectName().toStdString() << " is not on the screen as it is drawn";
    }
    return ::testing::AssertionSuccess();
}

// The fixture supplies a simulated Lumet, a manual clock and a shown form to own the window.
class DrawnWindow : public ProgrammerFixture {};

TEST_F(DrawnWindow, TheWindowIsOnTheScreenBeforeTheConnectAndShowsTheRunAsItGoes) {
    SCOPED_TRACE("on the platform " + QGuiApplication::platformName().toStdString());
    QPointer<LumetProgramming> window;
    struct Seen {
        bool exposed = false;
        bool drawn = false;
        QString status;
    };
    Seen beforeConnect, connected, midway;
    int progressSteps = 0;
    // A timer like the main window's link step: it must not run inside the run.
    int ticks = 0;
    int ticksInTheRun = 0;
    // A zero-interval timer fires only when the event loop dispatches timers, so a nonzero count
    // at the run's end shows the event loop ran somewhere between here and completion.
    QTimer tick;
    tick.setInterval(0);
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start();

    // Each snapshot is safe while the window is missing: every field falls back to false or an
    // empty status.
    auto look = [&](Seen& seen) {
        seen.exposed = window && window->windowHandle() && window->windowHandle()->isExposed();
        seen.drawn = window && OnTheScreen(window);
        seen.status = window ? window->Status()->text() : QString();
    };
    LumetProgrammer programmer([&](QWidget* owner, LumetProgrammer& p) {
        LumetProgramming::Open(owner, p);
        // value(0) yields null when the owner has no such child, which leaves the QPointer null.
        window = owner->findChildren<LumetProgramming*>().value(0);
        // What the user sees when the connect begins.
        look(beforeConnect);
        // After the window's own handlers.
        QObject::connect(&p, &LumetProgrammer::Connected, [&] { look(connected); });
        // Only the tenth progress step takes the midway snapshot; later steps just count.
        QObject::connect(&p, &LumetProgrammer::ProgressChanged, [&] {
            if (++progressSteps == 10) {
                look(midway);
            }
        });
    });
    bool ended = false;
    // Ticks are read at the first end signal, so ticks after the run do not count.
    auto end = [&] {
        ended = true;
        ticksInTheRun = ticks;
    };
    QObject::connect(&programmer, &LumetProgrammer::ProgrammingComplete, end);
    // Failure also ends the loop, so a failed run shows up in the status check below.
    QObject::connect(&programmer, &LumetProgrammer::ProgrammingFailed, end);
    // The programmer is the context object, so this forwarding connection is dropped when the
    // programmer is destroyed.
    QObject::connect(&QVComm::CommLink(), &QVCommLink::PacketReceived, &programmer,
                     [&](QVPacket& packet) { programmer.ProcessPacket(packet); });

    programmer.BeginProgramming(form.get(), OneSegmentPerTrack(), settings.tripPoints, settings.hysteresis,
                                settings.maxCurrents, settings.noSignalTracks, settings.turnOffPoints);
    // Link and programmer are advanced by hand, without processing events; the loop exits only
    // through end.
    while (!ended) {
        QVComm::CommLink().Update();
        programmer.Update();
    }
    ASSERT_TRUE(window);
    EXPECT_EQ(window->Status()->text(), QStringLiteral("Programming complete."));
    EXPECT_TRUE(beforeConnect.exposed);
    EXPECT_TRUE(beforeConnect.drawn);
    EXPECT_EQ(beforeConnect.status, QStringLiteral("Connecting to the Lumet..."));
    EXPECT_TRUE(connected.drawn);
    EXPECT_EQ(connected.status, QStringLiteral("Programming, please wait..."));
    EXPECT_TRUE(midway.drawn) << "the progress bar at half way";
    EXPECT_EQ(ticksInTheRun, 0) << "no timer ran inside the run";
}

// The same on a real X server, in a process of its own, when one can be started.
TEST(DrawnWindowOnAnXServer, TheWindowIsOnTheScreenBeforeTheConnectAndShowsTheRunAsItGoes) {
    // Under xcb the DrawnWindow test has already run on an X server in this process, so a second
    // run is skipped.
    if (QGuiApplication::platformName() == QStringLiteral("xcb")) {
        GTEST_SKIP() << "this process runs on the X server itself";
    }
    benchdisplay::XServer server("1024x768x24");
    // An empty display name means the server did not start, and the test is skipped rather than
    // failed.
    if (server.display().empty()) {
        GTEST_SKIP() << "no X server (Xvfb) could be started";
    }
    std::string self = std::filesystem::canonical("/proc/self/exe").string();
    std::string filter = "--gtest_filter=DrawnWindow.*";
    // argv points into self and filter, which stay alive across posix_spawn; the null entry ends
    // the list.
    char* argv[] = {self.data(), filter.data(), nullptr};
    pid_t pid = -1;
    int spawned = -1;
    {
        // The child's environment is this one with the X server's platform and display.
        const qvtest::ScopedEnv platform("QT_QPA_PLATFORM", "xcb");
        const qvtest::ScopedEnv display("DISPLAY", server.display());
        // In the sanitizer build: the X client libraries' own string reads fail its strict checks.
        std::optional<qvtest::ScopedEnv> sanitizer;
        if (const char* options = std::getenv("ASAN_OPTIONS")) {
            sanitizer.emplace("ASAN_OPTIONS", std::string(options) + ":strict_string_checks=0");
        }
        // The child gets environ as changed inside this block; posix_spawn returns 0 on success or
        // an error number.
        spawned = posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, environ);
    }
    ASSERT_EQ(spawned, 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // A child ended by a signal fails here; otherwise a nonzero exit status means some DrawnWindow
    // test failed in the child.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the window test failed on the X server (its output is above)";
}

}  // namespace
}  // namespace lumettest
