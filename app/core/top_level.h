#pragma once

// Whether the program is at its top level: waiting in its own event loop with no action running.
//
// An action is an entry from the event loop (a menu command, a button, a timer, a socket; see
// event_entry.h) or a prompt. Prompts and dialogs run an event loop of their own, and so does the
// work inside them: something that arrives from outside in such a loop (a document handed over by a
// later instance) would land inside the action that showed the prompt. Such work waits here instead
// and runs once the program is back at its top level. A drag of the program's own (a light, a
// segment's grip or strip, the slider held by the mouse) holds the top level too, though no entry
// runs between its events: it is an edit that only its end finishes.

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

// A left-button drag kept by the widget that runs it, in progress from Begin to End (or to its
// destruction). Only the program's own drags count: a button state the toolkit believes held, with
// no drag of the program's behind it, holds nothing back.
//
// A release that never reaches the program (another program took the pointer) is made up for: the
// first mouse move the window system reports with the left button up, or the program losing
// activation, ends every drag in progress through its end, as its release would.
class Drag {
  public:
    Drag() = default;
    ~Drag();
    Drag(const Drag&) = delete;
    Drag& operator=(const Drag&) = delete;

    // end: what the owner does on the release; it calls End, or End follows it.
    void Begin(std::function<void()> end);
    void End();

  private:
    // The end is kept with the drags in progress, so that a widget of many (a segment) costs a flag.
    bool inProgress_ = false;
};

// True when no action runs, no popup menu is open and no drag of the program's is in progress.
bool AtTopLevel();

// Runs task from the event loop, as an action of its own, once the program is at its top level;
// never inside the caller. Tasks that wait run one after another in the order they came, each
// finished before the next begins. A task whose context is destroyed before its turn is dropped.
void RunAtTopLevel(QObject* context, std::function<void()> task);

}  // namespace TopLevel
