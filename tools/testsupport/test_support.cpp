/*
 * Test helpers: the binary's folder, the driver chosen through QVLIB_D2XX, a uniquely named
 * temporary folder, and an environment variable that is restored when its object goes out of
 * scope.
 */
#include "tools/testsupport/test_support.h"

#include <unistd.h>

#include <cstdlib>
#include <random>
#include <stdexcept>

namespace qvtest {

std::filesystem::path BinDir() {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path();
}

void UseSimulatedDriver() {
    // The overwrite flag 0 keeps any QVLIB_D2XX that the caller already set.
    setenv("QVLIB_D2XX", (BinDir() / "libd2xxsim.so").c_str(), 0);
}

TempDir::TempDir() {
    std::random_device rd;
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto candidate = std::filesystem::temp_directory_path() /
                         ("qvtest-" + std::to_string(getpid()) + "-" + std::to_string(rd()));
        if (std::filesystem::create_directory(candidate)) {
            path_ = candidate;
            return;
        }
    }
    // If 100 names in a row already existed, construction fails.
    throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
    std::error_code ignored;
    // Errors are swallowed so that the destructor never throws.
    std::filesystem::remove_all(path_, ignored);
}

ScopedEnv::ScopedEnv(std::string name, const std::string& value) : name_(std::move(name)) {
    // An unset variable and one set to empty are different. had_old_ records which case applies,
    // so the destructor can unset the variable rather than set it to an empty value.
    if (const char* old = std::getenv(name_.c_str())) {
        had_old_ = true;
        old_ = old;
    }
    setenv(name_.c_str(), value.c_str(), 1);
}

ScopedEnv::~ScopedEnv() {
    if (had_old_) {
        setenv(name_.c_str(), old_.c_str(), 1);
    } else {
        unsetenv(name_.c_str());
    }
}

}  // namespace qvtest
