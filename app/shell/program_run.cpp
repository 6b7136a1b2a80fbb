/*
 * Keeps the restart command in a function-local static made on first use, and reports a build
 * option fixed at compile time.
 */
#include "app/shell/program_run.h"

namespace Startup {
namespace {

QString& Restart() {
    static QString command;
    return command;
}

}  // namespace

QString RestartCommand() {
    return Restart();
}

void SetRestartCommand(const QString& command) {
    Restart() = command;
}

bool IsRunningInDevelopmentEnvironment() {
#ifdef QV_DEVELOPMENT_ENVIRONMENT
    return true;
#else
    return false;
#endif
}

}  // namespace Startup
