#include <gtest/gtest.h>

#include <dlfcn.h>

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

TEST(QVLibBinding, OnlyTheExportsAreVisible) {
    ASSERT_EQ(QVLib::CheckDevice(), 0);  // loads the library
    void* handle = dlopen(QVLib::LibraryPath().c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(handle, nullptr);
    EXPECT_NE(dlsym(handle, "OS_IsWinNT"), nullptr);
    // Helpers linked into the library stay inside it.
    EXPECT_EQ(dlsym(handle, "SysAllocStringLen"), nullptr);
    dlclose(handle);
}

}  // namespace
