#pragma once

// Input given while the program was busy. A busy wait (connecting, a transfer, a programming run)
// takes no input, but the window system and Qt keep what the user typed or clicked meanwhile and
// would deliver it once the wait is over: an Escape would close the outcome it waited for, a click on
// another button would run after the run it should not have been part of. The program drops it
// instead, so that after a wait it stands exactly where the wait left it.
//
// PromptService::SetHourglass calls DropQueued when the hourglass goes off: every busy wait shows the
// hourglass, so that is the one place where a wait ends.

namespace BusyInput {

// Takes every event the window system has queued for the program until now and drops its user input
// (keys, buttons, the wheel, touch and tablet, context menus, a window's close request) on the way;
// window events (exposure, geometry, activation) and posted events run. Timers and socket notifiers
// wait. On X11 "until now" is exact: the queue is read up to a mark the program sends itself through
// the server, so what the server delivered before the wait ended is all dropped. Only from the GUI
// thread; a call made while one runs does nothing.
void DropQueued();

}  // namespace BusyInput
