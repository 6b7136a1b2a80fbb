/*
 * Tests the library's counted global setup. LibraryGuard objects and the InitializeLibrary and
 * UninitializeLibrary calls share one count: libcurl's global init runs when the count leaves
 * zero, and its cleanup runs when the count returns to zero. A fixture swaps the CurlGlobal
 * function table for counting wrappers that forward to the real functions, then restores the table
 * and requires a zero count afterwards. Further tests cover the messages for misuse and the system
 * classes a new Patcher records from QV_OS_VERSION.
 */
#include "library/updater/library_init.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "library/updater/patcher.h"
#include "library/updater/tests/patcher_test_access.h"
#include "tools/testsupport/test_support.h"

namespace {

using namespace Orrelan::Patcher;

// Counts libcurl's global set-up and tear-down while passing them on.
class CountingCurl : public testing::Test {
  protected:
    // The replacement lambdas capture nothing, so the counters and the forwarding table must be
    // static to be reachable from them.
    static inline int inits = 0;
    static inline int cleanups = 0;
    // A nonzero value makes the init wrapper return it as a failure without calling the real init.
    static inline int initResult = 0;

    void SetUp() override {
        // The saved table is put back in TearDown, so later tests see the real functions again.
        saved = Internal::CurlGlobal();
        inits = cleanups = initResult = 0;
        original = saved;
        Internal::CurlGlobal().init = [](long flags) {
            ++inits;
            EXPECT_EQ(flags, 3) << "CURL_GLOBAL_ALL";
            return initResult != 0 ? initResult : original.init(flags);
        };
        Internal::CurlGlobal().cleanup = [] {
            ++cleanups;
            original.cleanup();
        };
    }
    void TearDown() override {
        Internal::CurlGlobal() = saved;
        // A test that leaves a guard or an initialization behind fails here.
        EXPECT_EQ(Internal::InitializationCount(), 0u);
    }

    static inline Internal::CurlGlobalFunctions original{};
    Internal::CurlGlobalFunctions saved{};
};

TEST_F(CountingCurl, TwoGuardsSetUpLibcurlOnce) {
    // Both destruction orders are tried. The count decides, so only the last guard to go triggers
    // cleanup, whichever it is.
    for (const bool firstGoesFirst : {true, false}) {
        inits = cleanups = 0;
        std::optional<LibraryGuard> first(std::in_place);
        std::optional<LibraryGuard> second(std::in_place);
        EXPECT_EQ(inits, 1);
        EXPECT_TRUE(IsLibraryInitialized());
        (firstGoesFirst ? first : second).reset();
        EXPECT_EQ(cleanups, 0);
        EXPECT_TRUE(IsLibraryInitialized());
        (firstGoesFirst ? second : first).reset();
        EXPECT_EQ(cleanups, 1);
        EXPECT_FALSE(IsLibraryInitialized());
    }
}

TEST_F(CountingCurl, Failures) {
    // Runs an action and returns the text of any exception it throws, or "no error".
    auto message = [](auto&& action) -> std::string {
        try {
            action();
        } catch (const std::exception& error) {
            return error.what();
        }
        return "no error";
    };

    EXPECT_EQ(message([] { UninitializeLibrary(); }), "Not initialized.");
    EXPECT_EQ(Internal::InitializationCount(), 0u);

    // A failing curl init is reported as an exception and does not raise the count, so no cleanup
    // is owed later.
    initResult = 2;
    EXPECT_EQ(message([] { InitializeLibrary(); }), "Could not initialize CURL.");
    EXPECT_EQ(Internal::InitializationCount(), 0u);
    initResult = 0;

    {
        LibraryGuard guard;
        // With a guard already holding the count at one, CompleteInitialization refuses to run.
        EXPECT_EQ(message([] { CompleteInitialization(); }),
                  "Called CompleteInitialization at the wrong time.");
        // At the largest count, another initialization is refused instead of wrapping to zero. The
        // count is then put back to one so the guard's destructor brings it to zero.
        Internal::SetInitializationCount(UINT32_MAX);
        EXPECT_EQ(message([] { InitializeLibrary(); }), "Initialized too many times.");
        Internal::SetInitializationCount(1);
    }
    // Exactly one cleanup ran, from the guard leaving its scope.
    EXPECT_EQ(cleanups, 1);
    // Once the count is zero again, constructing a Patcher throws.
    EXPECT_EQ(message([] { Patcher patcher; }), "Patcher library not initialized.");
}

struct ClassCase {
    const char* osVersion;
    std::string kernel;
    std::vector<std::string> compatible;
    std::string version;
};

// Each QV_OS_VERSION maps to a kernel, a list of compatible versions and a version name. Versions
// outside the table keep their numbers in the name, with the kernel written as "NT" or "9x", and
// an unparsable value gives kernel "0".
TEST(SystemClasses, FromTheOsVersion) {
    const std::vector<std::string> all = {"Windows NT 4", "Windows 2000", "Windows XP", "Windows XP64",
                                          "Windows Vista"};
    const ClassCase cases[] = {
        {"9x-4.0", "9x", {"Windows 95"}, "Windows 95"},
        {"9x-4.10", "9x", {"Windows 95", "Windows 98"}, "Windows 98"},
        {"9x-4.90", "9x", {"Windows 95", "Windows 98", "Windows ME"}, "Windows ME"},
        {"9x-3.95", "9x", {}, "9x-3.95"},
        {"9x-5.0", "9x", {"Windows 95", "Windows 98", "Windows ME"}, "9x-5.0"},
        {"nt-3.51", "NT", {}, "NT-3.51"},
        {"nt-4.0", "NT", {"Windows NT 4"}, "Windows NT 4"},
        {"nt-5.0", "NT", {"Windows NT 4", "Windows 2000"}, "Windows 2000"},
        {"nt-5.1", "NT", {"Windows NT 4", "Windows 2000", "Windows XP"}, "Windows XP"},
        {"nt-5.2", "NT", {"Windows NT 4", "Windows 2000", "Windows XP", "Windows XP64"}, "Windows XP64"},
        {"nt-6.0", "NT", all, "Windows Vista"},
        {"nt-6.1", "NT", all, "NT-6.1"},
        {"fail", "0", {}, "0-0.0"},
    };
    qvtest::TempDir root;
    qvtest::ScopedEnv rootSetting("QVLIB_UPDATE_ROOT", root.path().string());
    LibraryGuard library;
    for (const ClassCase& c : cases) {
        qvtest::ScopedEnv os("QV_OS_VERSION", c.osVersion);
        Patcher patcher;
        std::vector<std::pair<std::string, std::string>> expected = {
            {"CPU", "i386"},
            {"CPU Bits", "32"},
            {"Compatible Version", "1.0"},
            {"Debugging", "Disabled"},
            {"Endianness", "Little"},
            {"Platform", "Windows"},
            {"Platform", "Win32"},
            {"Version", "1.0"},
            {"Windows Kernel", c.kernel},
            {"Windows Version", c.version},
        };
        for (const std::string& value : c.compatible) {
            expected.emplace_back("Compatible Windows Version", value);
        }
        // Only the keys are compared while sorting, so entries with the same key keep the listed
        // order. For example, "Windows" comes before "Win32", and compatibles appear oldest first,
        // which the patcher's classes must match.
        std::stable_sort(expected.begin(), expected.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        const auto& classes = PatcherTestAccess::Classes(patcher);
        const std::vector<std::pair<std::string, std::string>> actual(classes.begin(), classes.end());
        EXPECT_EQ(actual, expected) << c.osVersion;
    }
}

// A value containing "," or ";" is refused, while a name may contain them and a value may be
// empty. A second value under an existing name is added after the first.
TEST(SystemClasses, AddClassRefusesSeparatorsInValues) {
    qvtest::TempDir root;
    qvtest::ScopedEnv rootSetting("QVLIB_UPDATE_ROOT", root.path().string());
    LibraryGuard library;
    Patcher patcher;
    for (const char* value : {"a,b", "a;b", ",", ";"}) {
        try {
            patcher.AddClass("Name", value);
            ADD_FAILURE() << value;
        } catch (const std::invalid_argument& error) {
            EXPECT_STREQ(error.what(), "value: Invalid (may have used , or ;).");
        }
    }
    patcher.AddClass("Any ;, name", "");
    patcher.AddClass("CPU", "amd64");
    const auto [first, last] = PatcherTestAccess::Classes(patcher).equal_range("CPU");
    std::vector<std::string> values;
    for (auto it = first; it != last; ++it) {
        values.push_back(it->second);
    }
    EXPECT_EQ(values, (std::vector<std::string>{"i386", "amd64"})) << "added after the existing value";
    EXPECT_EQ(PatcherTestAccess::Classes(patcher).count("Any ;, name"), 1u);
}

}  // namespace
