// The OS family through the real libQVLib.so, loaded by file name.

#include <gtest/gtest.h>

#include "app/qvlib/qvlib.h"
#include "tools/testsupport/test_support.h"

namespace {

TEST(OsExports, FamilyAndFoldersFollowTheSystem) {
    {
        // ScopedEnv sets the variable for this block only; an NT version string gives the -1 of
        // true.
        qvtest::ScopedEnv nt("QV_OS_VERSION", "nt-5.1");
        EXPECT_EQ(QVLib::OS_IsWinNT(), -1);
    }
    {
        qvtest::ScopedEnv win9x("QV_OS_VERSION", "9x-4.10");
        EXPECT_EQ(QVLib::OS_IsWinNT(), 0);
    }
    {
        // A version query that fails counts as not NT.
        qvtest::ScopedEnv failed("QV_OS_VERSION", "fail");
        EXPECT_EQ(QVLib::OS_IsWinNT(), 0);
    }
    EXPECT_EQ(QVLib::OS_IsWin64(), 0);
    EXPECT_EQ(QVLib::CheckDevice(), 0);
}

TEST(OsExports, FoldersReplaceTheCallersStringWithTheirExactBytes) {
    // The bytes 0xE9 are not valid UTF-8, and the expected text shows each byte widened to one
    // code unit of the same value.
    qvtest::ScopedEnv system("QV_OS_SYSTEM_DIR", "/srv/\xE9t\xE9");
    qvtest::ScopedEnv windows("QV_OS_WINDOWS_DIR", "/usr");
    // Starting with text shows that the result replaces the old string rather than adding to it.
    qvstr::OwnedBstr path(u"previous text");
    QVLib::OS_GetSystemDirectory(path.address());
    EXPECT_EQ(path.units(), (std::u16string{u'/', u's', u'r', u'v', u'/', 0xE9, u't', 0xE9}));
    QVLib::OS_GetWindowsDirectory(path.address());
    EXPECT_EQ(path.units(), u"/usr");

    // A null string variable is the empty string and receives the result.
    BSTR fresh = nullptr;
    QVLib::OS_GetWindowsDirectory(&fresh);
    EXPECT_EQ(qvstr::FromBstr(fresh), u"/usr");
    SysFreeString(fresh);
}

TEST(OsExports, AFailedFolderQueryGivesTheEmptyString) {
    // An empty variable makes the query fail, and the old text is replaced with nothing.
    qvtest::ScopedEnv system("QV_OS_SYSTEM_DIR", "");
    qvstr::OwnedBstr path(u"x");
    QVLib::OS_GetSystemDirectory(path.address());
    EXPECT_EQ(path.units(), u"");
}

}  // namespace
