#pragma once

// Entries from the event loop (menu commands, buttons, timers, sockets) run their body through
// RunFromEventLoop: a failed assertion has shown its box and abandons the body; a library that cannot
// be bound is reported and abandons it too. The program goes on either way. The body counts as an
// action running (top_level.h) until it returns.

#include <QString>

#include "app/core/prompt_service.h"
#include "app/core/qv_debug.h"
#include "app/core/top_level.h"
#include "app/qvlib/qvlib.h"

// True when the body ran to its end.
template <typename Body>
bool RunFromEventLoop(Body&& body) {
    const TopLevel::ActionScope action;
    try {
        body();
        return true;
    } catch (const QVDebug::AssertionFailure&) {
    } catch (const QVLib::BindingError& e) {
        Prompts::ShowError(QString::fromStdString(e.what()));
    }
    return false;
}
