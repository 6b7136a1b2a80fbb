#include "library/updater/local_root.h"

#include <cstdlib>
#include <system_error>

namespace Orrelan::Patcher {
namespace {

std::filesystem::path ProgramFolder() {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || program.empty()) {
        // No way to find the program: its starting folder is the best remaining guess.
        return std::filesystem::current_path(error);
    }
    return program.parent_path();
}

}  // namespace

std::filesystem::path UpdateRoot() {
    if (const char* setting = std::getenv("QVLIB_UPDATE_ROOT"); setting && *setting) {
        std::error_code error;
        std::filesystem::path root = std::filesystem::absolute(setting, error);
        return error ? std::filesystem::path(setting) : root;
    }
    static const std::filesystem::path programFolder = ProgramFolder();
    return programFolder;
}

}  // namespace Orrelan::Patcher
