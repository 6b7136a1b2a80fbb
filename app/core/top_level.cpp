#include "app/core/top_level.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <deque>
#include <vector>

#include "app/core/event_entry.h"

namespace TopLevel {
namespace {

// While a popup menu is open no action need run, so nothing may end to call the waiting tasks: they
// are tried again after this long.
constexpr int kRetryMs = 50;

struct Waiting {
    QPointer<QObject> context;
    std::function<void()> task;
};

struct InProgress {
    Drag* drag;
    Qt::MouseButton button;
    std::function<void()> end;
};

// Sees every event of the application for the presses and releases of the user's gestures and the
// signs that a release went elsewhere. It looks only at events sent to windows, which is where the
// window system delivers each of them once, before the widgets get them.
class InputWatcher : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

struct State {
    int running = 0;
    std::deque<Waiting> waiting;
    bool runPosted = false;
    bool retryArmed = false;
    // The buttons of the gestures under way, the last one pressed, and the window it was pressed in.
    Qt::MouseButtons held;
    Qt::MouseButton lastPressed = Qt::LeftButton;
    QPointer<QWindow> pressedIn;
    std::vector<InProgress> drags;
};

State& Module() {
    static State state;
    return state;
}

// Watching starts with the application, so that the first press is seen.
void WatchInput() {
    QCoreApplication* app = QCoreApplication::instance();
    app->installEventFilter(new InputWatcher(app));
}
Q_COREAPP_STARTUP_FUNCTION(WatchInput)

void RunWaiting();

// Calls RunWaiting from the event loop once, however often this is asked before it runs: as soon
// as the loop takes it (a posted call), or after delayMs. armed says a call is on its way.
void CallRunWaiting(bool& armed, int delayMs = 0) {
    QCoreApplication* app = QCoreApplication::instance();
    if (armed || app == nullptr) {
        return;
    }
    armed = true;
    const auto run = [&armed] {
        armed = false;
        RunWaiting();
    };
    if (delayMs == 0) {
        QMetaObject::invokeMethod(app, run, Qt::QueuedConnection);
    } else {
        QTimer::singleShot(delayMs, app, run);
    }
}

// Nothing but an open pop-up holds the top level: an action, a gesture or a drag posts the next try
// when it ends.
bool OnlyAPopupHolds() {
    const State& state = Module();
    return state.running == 0 && state.held == Qt::NoButton && state.drags.empty();
}

// After an action, a gesture or a drag ended: the waiting tasks get their next try.
void SomethingEnded() {
    State& state = Module();
    if (OnlyAPopupHolds() && !state.waiting.empty()) {
        CallRunWaiting(state.runPosted);
    }
}

void RunWaiting() {
    State& state = Module();
    while (!state.waiting.empty()) {
        if (!AtTopLevel()) {
            // Closing a popup menu ends nothing that would post the next try.
            if (OnlyAPopupHolds()) {
                CallRunWaiting(state.retryArmed, kRetryMs);
            }
            return;
        }
        Waiting next = std::move(state.waiting.front());
        state.waiting.pop_front();
        if (next.context) {
            RunFromEventLoop(next.task);
        }
    }
}

std::vector<InProgress>::iterator Find(std::vector<InProgress>& drags, const Drag* drag) {
    return std::find_if(drags.begin(), drags.end(), [drag](const InProgress& d) { return d.drag == drag; });
}

// The buttons are up, though their releases never reached the program: their gestures are over, and
// every drag they held ends through what its owner does on the release.
void ButtonsUp(Qt::MouseButtons buttons) {
    State& state = Module();
    if (buttons == Qt::NoButton) {
        return;
    }
    const bool wasHeld = state.held != Qt::NoButton;
    state.held &= ~buttons;
    // Each end may end or begin other drags: every drag in progress now is ended once, and is no
    // longer in progress after it.
    std::vector<Drag*> lost;
    for (const InProgress& d : state.drags) {
        if (buttons.testFlag(d.button)) {
            lost.push_back(d.drag);
        }
    }
    for (Drag* drag : lost) {
        auto found = Find(state.drags, drag);
        if (found == state.drags.end()) {
            continue;
        }
        const std::function<void()> end = found->end;
        RunFromEventLoop(end);
        // The owner may be gone by now: the drag is looked up again, not used.
        if (Find(state.drags, drag) != state.drags.end()) {
            drag->End();
        }
    }
    if (wasHeld && state.held == Qt::NoButton) {
        SomethingEnded();
    }
}

// The buttons of the drags in progress.
Qt::MouseButtons DragButtons() {
    Qt::MouseButtons buttons;
    for (const InProgress& d : Module().drags) {
        buttons |= d.button;
    }
    return buttons;
}

// A press that lands outside the open pop-up closes it; the window system may give its release to
// another program.
bool ClosesAPopup(const QMouseEvent* press) {
    const QWidget* popup = QApplication::activePopupWidget();
    return popup != nullptr && !popup->frameGeometry().contains(press->globalPosition().toPoint());
}

void Pressed(QWindow* window, const QMouseEvent* press) {
    if (!press->spontaneous() || ClosesAPopup(press)) {
        return;
    }
    State& state = Module();
    if (state.held == Qt::NoButton) {
        state.pressedIn = window;
    }
    state.held |= press->button();
    state.lastPressed = press->button();
}

void Released(const QMouseEvent* release) {
    State& state = Module();
    if (!state.held.testFlag(release->button())) {
        return;
    }
    // The widget under it has the release next: a button's click, a drag's end. The next try of the
    // waiting tasks is posted, so it comes after that.
    state.held &= ~release->button();
    if (state.held == Qt::NoButton) {
        SomethingEnded();
    }
}

bool InputWatcher::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::ApplicationStateChange) {
        // The user went to another program: whatever was held, the release will go there.
        if (static_cast<const QApplicationStateChangeEvent*>(event)->applicationState() !=
            Qt::ApplicationActive) {
            ButtonsUp(Module().held | DragButtons());
        }
        return false;
    }
    if (!watched->isWindowType()) {
        return false;
    }
    switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            Pressed(static_cast<QWindow*>(watched), static_cast<const QMouseEvent*>(event));
            break;
        case QEvent::MouseButtonRelease:
            Released(static_cast<const QMouseEvent*>(event));
            break;
        case QEvent::MouseMove:
            // Moves the program makes up itself say nothing of the buttons.
            if (event->spontaneous()) {
                ButtonsUp((Module().held | DragButtons()) &
                          ~static_cast<const QMouseEvent*>(event)->buttons());
            }
            break;
        case QEvent::Hide:
        case QEvent::WindowBlocked:
            // A hidden window gets no release, and the toolkit keeps a blocked one's from it.
            if (watched == Module().pressedIn) {
                ButtonsUp(Module().held);
            }
            break;
        default:
            break;
    }
    return false;
}

}  // namespace

ActionScope::ActionScope() {
    ++Module().running;
}

ActionScope::~ActionScope() {
    --Module().running;
    SomethingEnded();
}

Drag::~Drag() {
    End();
}

void Drag::Begin(std::function<void()> end) {
    State& state = Module();
    if (inProgress_) {
        Find(state.drags, this)->end = std::move(end);
        return;
    }
    inProgress_ = true;
    const Qt::MouseButton button = state.held != Qt::NoButton ? state.lastPressed : Qt::LeftButton;
    state.drags.push_back({this, button, std::move(end)});
}

void Drag::End() {
    if (!inProgress_) {
        return;
    }
    inProgress_ = false;
    State& state = Module();
    state.drags.erase(Find(state.drags, this));
    if (state.drags.empty()) {
        SomethingEnded();
    }
}

Qt::MouseButton Drag::Button() const {
    auto& drags = Module().drags;
    const auto found = Find(drags, this);
    return found != drags.end() ? found->button : Qt::NoButton;
}

bool AtTopLevel() {
    return OnlyAPopupHolds() && QApplication::activePopupWidget() == nullptr;
}

void RunAtTopLevel(QObject* context, std::function<void()> task) {
    State& state = Module();
    state.waiting.push_back({context, std::move(task)});
    CallRunWaiting(state.runPosted);
}

}  // namespace TopLevel
