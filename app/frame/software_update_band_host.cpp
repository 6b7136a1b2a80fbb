/*
 * Gives the update band what it needs from its surroundings: a compile-time development flag, a
 * settings marker for a downloaded update, the program's own path, and a restart command that
 * start-up reads back.
 */
#include "app/frame/software_update_band_host.h"

#include <cstdint>

#include "app/frame/branding.h"
#include "app/frame/qv_paths.h"
#include "app/frame/qv_utilities.h"
#include "platform/registry/registry.h"

namespace UpdateBandHost {
namespace {

// Empty until SetRestartCommand is called; only the setter and getter below touch it.
QString restartCommand;

}  // namespace

bool IsRunningInDevelopmentEnvironment() {
#ifdef QV_DEVELOPMENT_ENVIRONMENT
    return true;
#else
    return false;
#endif
}

bool RecordUpdateDownloaded() {
    qvreg::HKEY key = 0;
    if (qvreg::RegCreateKeyEx(qvreg::HKEY_CURRENT_USER, Branding::SettingsKey().toStdString(),
                              qvreg::KEY_ALL_ACCESS_RW, &key, nullptr) != qvreg::ERROR_SUCCESS) {
        return false;
    }
    const uint32_t one = 1;
    qvreg::RegSetValueEx(key, "Update", qvreg::REG_DWORD, &one, sizeof one);
    qvreg::RegCloseKey(key);
    return true;
}

QString ProgramCommand() {
    // Branding's program file name, placed in the folder of the running program's path.
    return QVOS::PathInFolder(QVIO::GetDirectory(QVIO::ProgramPath()), Branding::ProgramFileName());
}

void SetRestartCommand(const QString& command) {
    restartCommand = command;
}

QString RestartCommand() {
    return restartCommand;
}

}  // namespace UpdateBandHost
