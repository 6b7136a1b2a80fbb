#pragma once

#include <filesystem>
#include <string>

namespace qvtest {

// The folder that holds the test binary, and with it every program and library of the build.
std::filesystem::path BinDir();

// Points the shared library at the D2XX simulator of the build (QVLIB_D2XX) unless the caller
// already chose a driver library.
void UseSimulatedDriver();

// A fresh, empty folder below the system's temporary folder, removed when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Sets an environment variable for the lifetime of the object and restores the old value after.
class ScopedEnv {
public:
    ScopedEnv(std::string name, const std::string& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    bool had_old_ = false;
    std::string old_;
};

}  // namespace qvtest
