#pragma once

// The hand of the busy-wait tests: input given on an X server by another client, as a hand gives it,
// while the program's thread is held by a busy wait, and the points inside such a wait where it acts.

#include <X11/keysym.h>
#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QWidget>
#include <QtTest/QTest>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "platform/clock/ms_clock.h"
#include "tools/testsupport/x_peer.h"

namespace frametest {

// A hang guard only: a window manager gives the focus in milliseconds.
constexpr int kWindowSystemWaitMs = 60000;

// The hand's marks as the program's X connection takes them: a client message needs no input, so a
// modal window blocks none.
class HandMarks final : public QAbstractNativeEventFilter {
  public:
    explicit HandMarks(uint32_t type) : type_(type) {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~HandMarks() override { QCoreApplication::instance()->removeNativeEventFilter(this); }
    HandMarks(const HandMarks&) = delete;
    HandMarks& operator=(const HandMarks&) = delete;

    uint32_t Last() const { return last_; }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != "xcb_generic_event_t") {
            return false;
        }
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE) {
            return false;
        }
        const auto* client = reinterpret_cast<const xcb_client_message_event_t*>(event);
        if (client->type != type_) {
            return false;
        }
        last_ = client->data.data32[0];
        return true;
    }

  private:
    uint32_t type_;
    uint32_t last_ = 0;
};

// A clock over the fixture's that acts once, at the first reading for which `when` holds: a point
// inside a busy wait, which reads the clock as it waits.
class ActingClock final : public qvclock::Clock {
  public:
    ActingClock(qvclock::Clock& base, std::function<bool()> when, std::function<void()> act)
        : base_(base), when_(std::move(when)), act_(std::move(act)), installed_(*this) {}

    bool Acted() const { return acted_; }

    uint32_t NowMs() override {
        if (!acted_ && when_()) {
            acted_ = true;
            act_();
        }
        return base_.NowMs();
    }

  private:
    qvclock::Clock& base_;
    std::function<bool()> when_;
    std::function<void()> act_;
    bool acted_ = false;
    qvclock::ScopedClock installed_;
};

// The hand, and a window of the program's that its marks are sent to.
class BusyHand {
  protected:
    // Shows the mark window; false (with a failure) when the hand has no X server to act on.
    bool PrepareHand() {
        EXPECT_EQ(hand.Unavailable(), QString());
        if (!hand.Unavailable().isEmpty()) {
            return false;
        }
        marks_ = std::make_unique<HandMarks>(hand.MarkType());
        mark_.setWindowTitle(QStringLiteral("mark"));
        mark_.setGeometry(1100, 40, 120, 120);
        mark_.show();
        return QTest::qWaitForWindowExposed(&mark_);
    }

    // Shows window active, with a window manager's frame, at the screen's top left.
    static void ShowActive(QWidget& window) {
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.move(20, 20);
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitFor([&] { return window.isActiveWindow(); }, kWindowSystemWaitMs));
    }

    // Waits until the program has taken every event the server had queued for it until now.
    void TakeQueuedEvents() {
        const uint32_t serial = ++serial_;
        hand.Mark(static_cast<uint32_t>(mark_.winId()), serial);
        ASSERT_TRUE(QTest::qWaitFor([&] { return marks_->Last() == serial; }, kWindowSystemWaitMs));
    }

    // Waits, however the program's thread is held, until the window manager has given window the
    // keyboard.
    void WaitForFocus(uint32_t window) {
        QDeadlineTimer guard(kWindowSystemWaitMs);
        while (hand.FocusedWindow() != window && !guard.hasExpired()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_EQ(hand.FocusedWindow(), window) << "the window manager focuses a new window";
    }

    // A left click at a point of the screen, its release some 100 ms after its press, as a hand
    // makes it; returns once the server has delivered both (through the window manager's grab).
    void ClickAt(QPoint global) {
        hand.MovePointer(global);
        hand.Press(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        hand.Release(1);
        hand.WaitForPointerFree();
    }

    void PressEscape() { hand.Key(hand.Keycode(XK_Escape)); }

    static QPoint CenterOf(QWidget* widget) { return widget->mapToGlobal(widget->rect().center()); }

    qvtest::XPeer hand;

  private:
    std::unique_ptr<HandMarks> marks_;
    QWidget mark_;
    uint32_t serial_ = 0;
};

}  // namespace frametest
