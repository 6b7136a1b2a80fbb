/*
 * Counts initialisations so that libcurl's global set-up runs only when the count goes from 0 to
 * 1, and its tear-down only when the count falls back to 0. Set-up and tear-down go through a
 * replaceable pair of function pointers, and tests can read and set the count.
 */
#include "library/updater/library_init.h"

#include <curl/curl.h>

#include <limits>
#include <stdexcept>

namespace Orrelan::Patcher {
namespace {

uint32_t initializationCount = 0;

int CurlInit(long flags) {
    return static_cast<int>(curl_global_init(flags));
}

void CurlCleanup() {
    curl_global_cleanup();
}

}  // namespace

namespace Internal {

CurlGlobalFunctions& CurlGlobal() {
    static CurlGlobalFunctions functions{&CurlInit, &CurlCleanup};
    return functions;
}

uint32_t InitializationCount() {
    return initializationCount;
}

void SetInitializationCount(uint32_t count) {
    initializationCount = count;
}

}  // namespace Internal

void InitializeLibrary() {
    // This is checked before anything else, so the count never wraps round to 0.
    if (initializationCount == std::numeric_limits<uint32_t>::max()) {
        throw std::runtime_error("Initialized too many times.");
    }
    if (initializationCount > 0) {
        ++initializationCount;
        return;
    }
    if (Internal::CurlGlobal().init(CURL_GLOBAL_ALL) != 0) {
        throw std::runtime_error("Could not initialize CURL.");
    }
    // The count becomes 1 only after libcurl's set-up succeeded, so a failed set-up leaves it at
    // 0.
    CompleteInitialization();
}

void CompleteInitialization() {
    if (initializationCount != 0) {
        throw std::logic_error("Called CompleteInitialization at the wrong time.");
    }
    initializationCount = 1;
}

void UninitializeLibrary() {
    if (initializationCount == 0) {
        throw std::runtime_error("Not initialized.");
    }
    if (--initializationCount == 0) {
        Internal::CurlGlobal().cleanup();
    }
}

bool IsLibraryInitialized() {
    return initializationCount != 0;
}

}  // namespace Orrelan::Patcher
