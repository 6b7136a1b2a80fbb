/*
 * Builds the update settings afresh at each call from the edition's build-time values, and each
 * value can be replaced through the environment. The build fails unless both edition macros are
 * defined.
 */
#include "library/updater/update_check_settings.h"

#include <cstdlib>

#ifndef QV_UPDATE_BASE_URL
#error "QV_UPDATE_BASE_URL must name the edition's update server"
#endif
#ifndef QV_UPDATE_KEY
#error "QV_UPDATE_KEY must give the edition's update key (it may be empty)"
#endif

namespace qvlib {
namespace {

constexpr const char* kProgramCode = "Tavrel";

// An environment value that is set and not empty replaces the edition's.
std::string Setting(const char* name, const char* editionValue) {
    // An empty variable counts as unset, so it cannot blank out the edition's value.
    if (const char* value = std::getenv(name); value && *value) {
        return value;
    }
    return editionValue;
}

}  // namespace

UpdateSettings CurrentUpdateSettings() {
    UpdateSettings settings;
    settings.programCode = kProgramCode;
    settings.baseUrl = Setting("QVLIB_UPDATE_BASE_URL", QV_UPDATE_BASE_URL);
    settings.keyText = Setting("QVLIB_UPDATE_KEY", QV_UPDATE_KEY);
    return settings;
}

}  // namespace qvlib
