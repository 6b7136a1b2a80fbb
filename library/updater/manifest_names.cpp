/*
 * Rejects manifest names that are empty, ".", padded with white space, or that contain "..", a
 * wildcard, a backslash, a slash or a colon.
 */
#include "library/updater/manifest_names.h"

namespace Orrelan::Patcher {
namespace {

// The C locale's white space.
bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

bool IsBadName(std::string_view name) {
    if (name.empty() || name == ".") {
        return true;
    }
    if (IsSpace(name.front()) || IsSpace(name.back())) {
        return true;
    }
    // This matches anywhere in the name, so "a..b" is rejected too.
    if (name.find("..") != std::string_view::npos) {
        return true;
    }
    return name.find_first_of("*?\\/:") != std::string_view::npos;
}

}  // namespace Orrelan::Patcher
