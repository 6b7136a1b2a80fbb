// Input given while the program is busy (the hourglass on, the thread taking no events) is dropped
// when the hourglass goes off; input given after goes through. On an X server only: the input comes
// from another client, as a hand makes it, and the server queues it for the program meanwhile.

#include <gtest/gtest.h>

#include <X11/keysym.h>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QThread>
#include <QWheelEvent>
#include <QWidget>
#include <QtTest/QTest>
#include <functional>
#include <vector>

#include "app/core/prompt_service.h"
#include "tools/testsupport/scripted_prompt_service.h"
#include "tools/testsupport/x_peer.h"

namespace {

// A window that records the input it is given; it refuses to close, so a close request is only seen.
class InputRecorder : public QWidget {
  public:
    std::vector<QEvent::Type> received;

  protected:
    void keyPressEvent(QKeyEvent* event) override { received.push_back(event->type()); }
    void mousePressEvent(QMouseEvent* event) override { received.push_back(event->type()); }
    void mouseReleaseEvent(QMouseEvent* event) override { received.push_back(event->type()); }
    void wheelEvent(QWheelEvent* event) override { received.push_back(event->type()); }
    void closeEvent(QCloseEvent* event) override {
        received.push_back(event->type());
        event->ignore();
    }
};

class BusyInputTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) {
            GTEST_SKIP() << "what the window system queues meanwhile is the X server's";
        }
        ASSERT_EQ(hand.Unavailable(), QString());
        window.setGeometry(100, 100, 300, 200);
        mark.setGeometry(500, 100, 100, 100);
        mark.show();
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&mark));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitFor([this] { return window.isActiveWindow(); }, 60000));
    }

    // Waits until the program has taken every event the server had queued for it: a close request
    // for the other window is the hand's mark, queued behind them.
    void TakeQueuedEvents() {
        mark.received.clear();
        hand.RequestClose(static_cast<uint32_t>(mark.winId()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !mark.received.empty(); }, 60000));
    }

    ScriptedPromptService prompts;
    ScopedPromptService installed{prompts};
    InputRecorder window;
    InputRecorder mark;
    qvtest::XPeer hand;
};

TEST_F(BusyInputTest, InputGivenWhileTheHourglassShowsIsDroppedAndInputAfterGoesThrough) {
    const QPoint inside = window.mapToGlobal(window.rect().center());
    struct Case {
        const char* name;
        std::function<void()> give;
        std::vector<QEvent::Type> delivered;  // when given after the busy time
    };
    const Case cases[] = {
        {"Escape", [&] { hand.Key(hand.Keycode(XK_Escape)); }, {QEvent::KeyPress}},
        {"a click",
         [&] {
             hand.MovePointer(inside);
             hand.Press(1);
             QThread::msleep(100);
             hand.Release(1);
             hand.WaitForPointerFree();
         },
         {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}},
        {"a turn of the wheel",
         [&] {
             hand.MovePointer(inside);
             hand.Press(4);
             hand.Release(4);
             hand.WaitForPointerFree();
         },
         {QEvent::Wheel}},
        {"a close request",
         [&] { hand.RequestClose(static_cast<uint32_t>(window.winId())); },
         {QEvent::Close}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window.received.clear();
        // Busy: the thread takes no events while the hand acts.
        prompts.SetHourglass(true);
        c.give();
        prompts.SetHourglass(false);
        TakeQueuedEvents();
        EXPECT_EQ(window.received, std::vector<QEvent::Type>{}) << "given while busy";

        c.give();
        TakeQueuedEvents();
        EXPECT_EQ(window.received, c.delivered) << "given after";
    }
}

// A prompt shown while the hourglass is on puts the pointer back first, and with it the busy time
// ends: input given before the prompt does not reach the prompt's loop.
TEST_F(BusyInputTest, InputGivenBeforeAPromptDoesNotReachIt) {
    std::vector<QEvent::Type> atPrompt;
    prompts.OnShown([&](const ShownPrompt&) {
        TakeQueuedEvents();
        atPrompt = window.received;
    });
    prompts.SetHourglass(true);
    hand.Key(hand.Keycode(XK_Escape));
    hand.RequestClose(static_cast<uint32_t>(window.winId()));
    Prompts::ShowMessage(QStringLiteral("Done."));
    TakeQueuedEvents();
    EXPECT_EQ(atPrompt, std::vector<QEvent::Type>{});
    EXPECT_EQ(window.received, std::vector<QEvent::Type>{});
}

}  // namespace
