#pragma once

// What this run of the program is: run from its development environment or installed, and the
// program an update asks to start when it ends. Start-up reads both; the update band sets the restart.

#include <QString>

namespace Startup {

// A program file name to start from the program's folder when the program ends; empty for none.
QString RestartCommand();
void SetRestartCommand(const QString& command);

// A build option: the program is run from its development environment rather than installed. The
// window then receives no documents from later instances and no document types are registered.
bool IsRunningInDevelopmentEnvironment();

}  // namespace Startup
