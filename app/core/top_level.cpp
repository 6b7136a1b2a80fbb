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

// Calls RunWaiting from the event loop, once, however many actions end before it runs.
void PostRunWaiting() {
    State& state = Module();
    QCoreApplication* app = QCoreApplication::instance();
    if (state.runPosted || app == nullptr) {
        return;
    }
    state.runPosted = true;
    QMetaObject::invokeMethod(
        app,
        [] {
            Module().runPosted = false;
            RunWaiting();
        },
        Qt::QueuedConnection);
}

void RetryAfterPopup() {
    State& state = Module();
    QCoreApplication* app = QCoreApplication::instance();
    if (state.retryArmed || app == nullptr) {
        return;
    }
    state.retryArmed = true;
    QTimer::singleShot(kPopupRetryMs, app, [] {
        Module().retryArmed = false;
        RunWaiting();
    });
}

void RunWaiting() {
    State& state = Module();
    while (!state.waiting.empty()) {
        if (!AtTopLevel()) {
            // An action still runs: its end posts the next try. A popup menu ends no action.
            if (state.running == 0) {
                RetryAfterPopup();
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
        PostRunWaiting();
    }
}

bool AtTopLevel() {
    return Module().running == 0 && QApplication::activePopupWidget() == nullptr;
}

void RunAtTopLevel(QObject* context, std::function<void()> task) {
    Module().waiting.push_back({context, std::move(task)});
    PostRunWaiting();
}

}  // namespace TopLevel
