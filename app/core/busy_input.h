#pragma once

// Input given while the program is busy. A busy wait (connecting, a transfer, a programming run)
// takes no input, but the window system and Qt would keep what the user typed or clicked meanwhile
// and deliver it once the wait is over: an Escape would close the outcome it waited for, a click on
// another button would run after the run it should not have been part of. The program drops it
// instead, so that after a wait it stands exactly where the wait left it.
//
// PromptService::SetHourglass calls Begin and End: every busy wait shows the hourglass, so that is
// the one place where a wait begins and ends.
//
// On X11 the input is dropped as the program's connection reads it, in the order the server sent it:
// from Begin on, and after End until a mark the program sends itself through the server comes back,
// which the server queues behind everything it delivered before. Nothing runs inside the caller for
// it: what was queued is dropped whenever the program next reads its connection (a window event the
// wait takes, the event loop after it, a prompt's loop). Elsewhere the window system delivers input
// only as the program takes it, and nothing is dropped.

namespace BusyInput {

// The program is busy: the input the window system delivers from now on is dropped.
void Begin();
// The busy time is over: what the window system delivered until now is dropped; what comes after
// goes through. Only from the GUI thread.
void End();

}  // namespace BusyInput
