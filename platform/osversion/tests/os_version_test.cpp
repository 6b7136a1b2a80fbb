/*
 * Checks the version query against each family setting, and the two return rules of the folder
 * query.
 */
#include <gtest/gtest.h>

#include "platform/osversion/os_version.h"
#include "tools/testsupport/test_support.h"

namespace {

// The size field must match the record or the query fails without parsing. The zeroed record shows
// what a failed query left untouched.
qvos::OsVersionInfoA Query(bool* ok) {
    qvos::OsVersionInfoA info{};
    info.size = sizeof(info);
    *ok = qvos::GetVersionExA(&info);
    return info;
}

TEST(OsVersion, SettingChoosesFamilyAndVersion) {
    struct Case {
        const char* setting;
        bool ok;
        uint32_t platform, major, minor;
    } cases[] = {
        {"nt-6.0", true, qvos::kPlatformWinNT, 6, 0},
        {"nt-5.1", true, qvos::kPlatformWinNT, 5, 1},
        {"9x-4.10", true, qvos::kPlatformWin9x, 4, 10},
        {"fail", false, 0, 0, 0},
        {"mac-1.0", false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        qvtest::ScopedEnv env("QV_OS_VERSION", c.setting);
        bool ok = false;
        const auto info = Query(&ok);
        EXPECT_EQ(ok, c.ok) << c.setting;
        if (c.ok) {
            EXPECT_EQ(info.platformId, c.platform) << c.setting;
            EXPECT_EQ(info.majorVersion, c.major) << c.setting;
            EXPECT_EQ(info.minorVersion, c.minor) << c.setting;
        } else {
            // A failed query leaves Query's zeroed record as it was, so the platform stays 0.
            // "mac-1.0" parses but names no known family.
            EXPECT_EQ(info.platformId, 0u) << c.setting;
        }
    }
}

TEST(OsVersion, FoldersReportTheirLengthOrTheSizeNeeded) {
    qvtest::ScopedEnv env("QV_OS_SYSTEM_DIR", "/opt/sys");
    char buffer[16];
    EXPECT_EQ(qvos::GetSystemDirectoryA(buffer, sizeof(buffer)), 8u);
    EXPECT_STREQ(buffer, "/opt/sys");
    char tiny[4];
    // Eight bytes plus the terminator do not fit in 4, so the size needed, 9, comes back.
    EXPECT_EQ(qvos::GetSystemDirectoryA(tiny, sizeof(tiny)), 9u);
}

}  // namespace
