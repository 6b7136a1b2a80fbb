#pragma once

// Whether the program is at its top level: waiting in its own event loop with no action running and
// no gesture of the user's under way.
//
// An action is an entry from the event loop (a menu command, a button, a timer, a socket; see
// event_entry.h) or a prompt. Prompts and dialogs run an event loop of their own, and so does the
// work inside them: something that arrives from outside in such a loop (a document handed over by a
// later instance) would land inside the action that showed the prompt. Such work waits here instead
// and runs once the program is back at its top level.
//
// A gesture is a press of a mouse button on one of the program's windows, until the release of that
// button: a button acts on its release, a drag is an edit that only its end finishes, so what the
// press began belongs to the document it was given in. The press that closes a pop-up by a click
// outside it begins none (its release may go to another program). A gesture whose release never
// reaches the program ends at the first sign that its button is up: a move the window system reports
// without it, the program losing activation, or the window it was pressed in going (hidden, or
// blocked by a modal window, which takes the release).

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

// A drag kept by the widget that runs it, in progress from Begin to End (or to its destruction),
// under the button of the gesture that began it (the left one when none is under way). A release of
// its button that never reaches the program is made up for: the sign that ends the gesture ends the
// drag through its end, as its release would. Only the program's own drags have such an end.
class Drag {
  public:
    Drag() = default;
    ~Drag();
    Drag(const Drag&) = delete;
    Drag& operator=(const Drag&) = delete;

    // end: what the owner does on the release; it calls End, or End follows it.
    void Begin(std::function<void()> end);
    void End();
    bool InProgress() const { return inProgress_; }
    // The button that holds it; meaningful while it is in progress.
    Qt::MouseButton Button() const;

  private:
    // The end is kept with the drags in progress, so that a widget of many (a segment) costs a flag.
    bool inProgress_ = false;
};

// True when no action runs, no popup menu is open, no gesture is under way and no drag of the
// program's is in progress.
bool AtTopLevel();

// Runs task from the event loop, as an action of its own, once the program is at its top level;
// never inside the caller. Tasks that wait run one after another in the order they came, each
// finished before the next begins. A task whose context is destroyed before its turn is dropped.
void RunAtTopLevel(QObject* context, std::function<void()> task);

}  // namespace TopLevel
