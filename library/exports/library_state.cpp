#include "library/exports/library_state.h"

namespace qvlib {
namespace {

// Built while the library loads, destroyed while it unloads.
LibraryState libraryState;

}  // namespace

LibraryState& State() {
    return libraryState;
}

}  // namespace qvlib
