/*
 * Tests the runtime binding to libQVLib.so: where the library is loaded from, the BindingError
 * raised for a missing export or a missing library, and which symbols the loaded library exposes.
 * The missing-library test runs a copy of this program from a temporary folder. The copy starts
 * with no library beside it and can load one placed there later.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>

#include "app/qvlib/qvlib.h"
#include "tools/testsupport/test_support.h"

namespace {

TEST(QVLibBinding, LoadsTheLibraryFromTheProgramsFolder) {
    EXPECT_EQ(QVLib::LibraryPath(), (qvtest::BinDir() / "libQVLib.so").string());
    EXPECT_EQ(QVLib::OS_IsWin64(), 0);
}

TEST(QVLibBinding, AMissingExportIsAClearErrorNotACrash) {
    try {
        QVLib::ResolveExport("NoSuchExport");
        FAIL() << "expected a binding error";
    } catch (const QVLib::BindingError& error) {
        EXPECT_STREQ(error.what(), "The shared library has no function NoSuchExport.");
    }
}

// A copy of this test program, alone in a folder, finds no library beside it; once the library is
// put there, the next call loads it.
TEST(QVLibBinding, AMissingLibraryIsAClearErrorAndIsLookedForAgain) {
    namespace fs = std::filesystem;
    // The variable is set only in the spawned copy. The copy's folder holds no library until the
    // copy_file below, so the first call must fail.
    if (const char* library = std::getenv("QV_BINDING_TEST_LIBRARY")) {
        const fs::path expected = fs::read_symlink("/proc/self/exe").parent_path() / "libQVLib.so";
        try {
            QVLib::OS_IsWinNT();
            FAIL() << "expected a binding error";
        } catch (const QVLib::BindingError& error) {
            // rfind with position 0 matches only at the start of the message. The message must
            // therefore begin with the expected path and phrase, and any loader detail may follow.
            EXPECT_EQ(std::string(error.what())
                          .rfind("The shared library " + expected.string() + " could not be loaded", 0),
                      0u)
                << error.what();
        }
        fs::copy_file(library, expected);
        // This succeeds only if the earlier failure was not remembered and the library is looked
        // for again.
        EXPECT_EQ(QVLib::OS_IsWinNT(), -1);
        return;
    }
    qvtest::TempDir folder;
    const fs::path copy = folder.path() / "binding_test";
    fs::copy_file("/proc/self/exe", copy);
    const std::string filter = "--gtest_filter=QVLibBinding.AMissingLibraryIsAClearErrorAndIsLookedForAgain";
    // ScopedEnv sets the variable in this process. The environ passed to posix_spawn hands it on
    // to the copy, which then takes the branch above.
    qvtest::ScopedEnv library{"QV_BINDING_TEST_LIBRARY", (qvtest::BinDir() / "libQVLib.so").string()};
    char* const argv[] = {const_cast<char*>(copy.c_str()), const_cast<char*>(filter.c_str()), nullptr};
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, copy.c_str(), nullptr, nullptr, argv, environ), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the copy's own checks failed";
}

TEST(QVLibBinding, OnlyTheExportsAreVisible) {
    ASSERT_EQ(QVLib::CheckDevice(), 0);  // loads the library
    // RTLD_NOLOAD returns a handle only for a library that is already loaded, so this reaches the
    // instance the binding opened. The dlclose below releases the extra reference.
    void* handle = dlopen(QVLib::LibraryPath().c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(handle, nullptr);
    EXPECT_NE(dlsym(handle, "OS_IsWinNT"), nullptr);
    // Helpers linked into the library stay inside it.
    EXPECT_EQ(dlsym(handle, "SysAllocStringLen"), nullptr);
    dlclose(handle);
}

}  // namespace
