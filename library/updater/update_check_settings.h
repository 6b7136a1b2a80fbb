#pragma once

// Where the update check looks and how it verifies what it finds. Each value is fixed when the
// library is built (the edition's settings) and can be replaced through the environment:
//   QVLIB_UPDATE_BASE_URL  the update server's folder for this program
//   QVLIB_UPDATE_KEY       the public key, 128 hexadecimal digits
// The installation root is QVLIB_UPDATE_ROOT (see local_root.h). No key is built in by default: a
// library built without one fails every check until the setting names a key.

#include <string>

namespace qvlib {

struct UpdateSettings {
    std::string programCode;
    std::string baseUrl;
    std::string keyText;
};

// Read now, so a changed environment takes effect at the next check.
UpdateSettings CurrentUpdateSettings();

}  // namespace qvlib
