#pragma once

// Whether the program is at its top level: waiting in its own event loop with no action running.
//
// An action is an entry from the event loop (a menu command, a button, a timer, a socket; see
// event_entry.h) or a prompt. Prompts and dialogs run an event loop of their own, and so does the
// work inside them: something that arrives from outside in such a loop (a document handed over by a
// later instance) would land inside the action that showed the prompt. Such work waits here instead
// and runs once the program is back at its top level. A mouse button held over the program's
// windows is an action too, though no entry runs between its events: a drag is an edit that only
// its release ends.

#include <QObject>
#include <functional>

namespace TopLevel {

// Counts an action as running for its lifetime. Actions nest.
class ActionScope {
  public:
    ActionScope();
    ~ActionScope();
    ActionScope(const ActionScope&) = delete;
    ActionScope& operator=(const ActionScope&) = delete;
};

// True when no action runs, no popup menu is open and no mouse button is held.
bool AtTopLevel();

// Runs task from the event loop, as an action of its own, once the program is at its top level;
// never inside the caller. Tasks that wait run one after another in the order they came, each
// finished before the next begins. A task whose context is destroyed before its turn is dropped.
void RunAtTopLevel(QObject* context, std::function<void()> task);

}  // namespace TopLevel
