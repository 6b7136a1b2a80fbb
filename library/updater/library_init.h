#pragma once

// The updater keeps libcurl's process-wide state alive only while something needs it: a counted
// initialisation sets libcurl up on the first call and tears it down on the last uninitialisation.
// The counter has no lock; the update check is created and released on one thread.

#include <cstdint>

namespace Orrelan::Patcher {

// Raises std::runtime_error "Initialized too many times." or "Could not initialize CURL.".
void InitializeLibrary();
// The second half of the first initialisation; std::logic_error when the counter is not 0.
void CompleteInitialization();
// Raises std::runtime_error "Not initialized." when nothing is initialised.
void UninitializeLibrary();
bool IsLibraryInitialized();

// Holds one initialisation for its lifetime.
class LibraryGuard {
  public:
    LibraryGuard() { InitializeLibrary(); }
    ~LibraryGuard() { UninitializeLibrary(); }
    LibraryGuard(const LibraryGuard&) = delete;
    LibraryGuard& operator=(const LibraryGuard&) = delete;
};

namespace Internal {

// libcurl's global set-up and tear-down, replaceable so that tests can count and fail them.
struct CurlGlobalFunctions {
    int (*init)(long flags);
    void (*cleanup)();
};
CurlGlobalFunctions& CurlGlobal();

// The counter itself, for tests of its limits.
uint32_t InitializationCount();
void SetInitializationCount(uint32_t count);

}  // namespace Internal

}  // namespace Orrelan::Patcher
