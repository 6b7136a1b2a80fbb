#include "app/core/top_level.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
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
    std::function<void()> end;
};

// Watches the application's events while a drag is in progress, for the sign that its release went
// elsewhere. Installed only then, so that it costs nothing otherwise.
class DragWatcher : public QObject {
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
    std::vector<InProgress> drags;
    QPointer<DragWatcher> watcher;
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

// After an action or a drag ended: the waiting tasks get their next try.
void ActionOrDragEnded() {
    State& state = Module();
    if (state.running == 0 && state.drags.empty() && !state.waiting.empty()) {
        CallRunWaiting(state.runPosted);
    }
}

void RunWaiting() {
    State& state = Module();
    while (!state.waiting.empty()) {
        if (!AtTopLevel()) {
            // An action or a drag still runs: its end posts the next try. Closing a popup menu ends
            // neither.
            if (state.running == 0 && state.drags.empty()) {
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

// Whether event is the window system's word that the left button is up, or that the user's input
// went to another program. Moves the program makes up itself say nothing of the button.
bool ShowsReleaseLost(const QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseMove:
            return event->spontaneous() &&
                   !static_cast<const QMouseEvent*>(event)->buttons().testFlag(Qt::LeftButton);
        case QEvent::ApplicationStateChange:
            return static_cast<const QApplicationStateChangeEvent*>(event)->applicationState() !=
                   Qt::ApplicationActive;
        default:
            return false;
    }
}

std::vector<InProgress>::iterator Find(std::vector<InProgress>& drags, const Drag* drag) {
    return std::find_if(drags.begin(), drags.end(), [drag](const InProgress& d) { return d.drag == drag; });
}

bool DragWatcher::eventFilter(QObject* watched, QEvent* event) {
    if (ShowsReleaseLost(event)) {
        // Each end may end or begin other drags: every drag in progress now is ended once, through
        // what its owner does on the release, and is no longer in progress after it.
        std::vector<Drag*> lost;
        for (const InProgress& d : Module().drags) {
            lost.push_back(d.drag);
        }
        for (Drag* drag : lost) {
            std::vector<InProgress>& now = Module().drags;
            auto found = Find(now, drag);
            if (found == now.end()) {
                continue;
            }
            const std::function<void()> end = found->end;
            RunFromEventLoop(end);
            // The owner may be gone by now: the drag is looked up again, not used.
            if (Find(now, drag) != now.end()) {
                drag->End();
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace

ActionScope::ActionScope() {
    ++Module().running;
}

ActionScope::~ActionScope() {
    --Module().running;
    ActionOrDragEnded();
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
    state.drags.push_back({this, std::move(end)});
    QCoreApplication* app = QCoreApplication::instance();
    if (app != nullptr && state.drags.size() == 1) {
        if (state.watcher.isNull()) {
            state.watcher = new DragWatcher(app);
        }
        app->installEventFilter(state.watcher);
    }
}

void Drag::End() {
    if (!inProgress_) {
        return;
    }
    inProgress_ = false;
    State& state = Module();
    state.drags.erase(Find(state.drags, this));
    if (state.drags.empty()) {
        if (QCoreApplication* app = QCoreApplication::instance(); app != nullptr && state.watcher) {
            app->removeEventFilter(state.watcher);
        }
        ActionOrDragEnded();
    }
}

bool AtTopLevel() {
    return Module().running == 0 && Module().drags.empty() && QApplication::activePopupWidget() == nullptr;
}

void RunAtTopLevel(QObject* context, std::function<void()> task) {
    State& state = Module();
    state.waiting.push_back({context, std::move(task)});
    CallRunWaiting(state.runPosted);
}

}  // namespace TopLevel
