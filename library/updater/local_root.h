#pragma once

// Where the updater keeps the installation it updates: the program's own folder, or the folder that
// the setting QVLIB_UPDATE_ROOT names. Never the current directory.

#include <filesystem>

namespace Orrelan::Patcher {

// Reads the setting now; the program's folder is looked up once per process.
std::filesystem::path UpdateRoot();

}  // namespace Orrelan::Patcher
