#include "app/core/top_level.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <deque>

#include "app/core/event_entry.h"

namespace TopLevel {
namespace {

// While a popup menu is open no action runs, so nothing ends to call the waiting tasks: they are
// tried again after this long.
constexpr int kPopupRetryMs = 50;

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
            // An action still runs: its end posts the next try. A popup menu ends no action.
            if (state.running == 0) {
                CallRunWaiting(state.retryArmed, kPopupRetryMs);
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
    return Module().running == 0 && QApplication::activePopupWidget() == nullptr;
}

void RunAtTopLevel(QObject* context, std::function<void()> task) {
    State& state = Module();
    state.waiting.push_back({context, std::move(task)});
    CallRunWaiting(state.runPosted);
}

}  // namespace TopLevel
