#pragma once

// What the update band needs from the rest of the program: start-up's restart command and
// development-environment test, and the settings key.

#include <QString>

namespace UpdateBandHost {

bool IsRunningInDevelopmentEnvironment();
// Writes the value "Update" = 1 under the settings key; false when the key cannot be opened.
bool RecordUpdateDownloaded();
// The program's own file, by absolute path: what restarts it.
QString ProgramCommand();
// The command start-up runs when the program shuts down; empty for none.
void SetRestartCommand(const QString& command);
QString RestartCommand();

}  // namespace UpdateBandHost
