#include "app/core/top_level.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <deque>

#include "app/core/event_entry.h"

namespace TopLevel {
namespace {

// While a popup menu is open or a mouse button is held no action need run, so nothing may end to
// call the waiting tasks: they are tried again after this long.
constexpr int kRetryMs = 50;

struct Waiting {
    QPointer<QObject> context;
    std::function<void()> task;
};

struct State {
    int running = 0;
    std::deque<Waiting> waiting;
    bool runPosted = false;
    bool retryArmed = false;
};

State& Module() {
    static State state;
    return state;
}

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

void RunWaiting() {
    State& state = Module();
    while (!state.waiting.empty()) {
        if (!AtTopLevel()) {
            // An action still runs: its end posts the next try. Closing a popup menu or releasing
            // the mouse ends no action.
            if (state.running == 0) {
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

}  // namespace

ActionScope::ActionScope() {
    ++Module().running;
}

ActionScope::~ActionScope() {
    State& state = Module();
    --state.running;
    if (state.running == 0 && !state.waiting.empty()) {
        CallRunWaiting(state.runPosted);
    }
}

bool AtTopLevel() {
    // The buttons as the last press or release that reached a window left them (Qt sets them before
    // it delivers the event): a cheap read, and the release is seen from its own handler on.
    return Module().running == 0 && QApplication::activePopupWidget() == nullptr &&
           QGuiApplication::mouseButtons() == Qt::NoButton;
}

void RunAtTopLevel(QObject* context, std::function<void()> task) {
    State& state = Module();
    state.waiting.push_back({context, std::move(task)});
    CallRunWaiting(state.runPosted);
}

}  // namespace TopLevel
