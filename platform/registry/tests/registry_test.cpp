/*
 * Drives the registry calls against a hive file kept in a temporary config folder. The tests check
 * case-insensitive reopening, exact value bytes, buffer sizing and access rules, and that the file
 * survives odd bytes and damaged lines.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/registry/registry.h"
#include "tools/testsupport/test_support.h"

namespace {

using namespace qvreg;

class Registry : public testing::Test {
protected:
    // Members are built in declaration order, so the temporary folder exists before
    // XDG_CONFIG_HOME is pointed at it.
    qvtest::TempDir home;
    qvtest::ScopedEnv xdg{"XDG_CONFIG_HOME", home.path().string()};

    // A two-level folder, so the hive file lands two folders below the temporary config folder.
    void SetUp() override { SetUserHiveFolder("Pellmark/Wyndle"); }

    std::string HiveText() {
        std::ifstream in(UserHiveFile(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

TEST_F(Registry, CreateReportsWhetherTheKeyIsNewAndValuesKeepTypeAndBytes) {
    HKEY key = 0;
    uint32_t disposition = 0;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Pellmark\\Wyndle", KEY_ALL_ACCESS_RW, &key,
                             &disposition), ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    // The embedded zeros check that values are stored as raw bytes, not as C strings.
    const char multi[] = {'x', 0, 'y', 0, 0};
    const uint32_t one = 1;
    ASSERT_EQ(RegSetValueEx(key, "MRUList", REG_MULTI_SZ, multi, sizeof(multi)), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueEx(key, "Update", REG_DWORD, &one, 4), ERROR_SUCCESS);
    ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    EXPECT_EQ(UserHiveFile(), home.path() / "Pellmark/Wyndle/registry.ini");

    HKEY again = 0;
    // The same path in lower case matches every key already made, so the disposition reports an
    // existing key.
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "software\\pellmark\\wyndle", KEY_ALL_ACCESS_RW, &again,
                             &disposition), ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    uint32_t type = 0;
    char data[16];
    uint32_t size = sizeof(data);
    ASSERT_EQ(RegQueryValueEx(again, "mrulist", &type, data, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_MULTI_SZ);
    EXPECT_EQ(std::string(data, size), std::string(multi, sizeof(multi)));
    size = sizeof(data);
    ASSERT_EQ(RegQueryValueEx(again, "Update", &type, data, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(size, 4u);
    RegCloseKey(again);
}

TEST_F(Registry, SmallBufferAsksForMoreAndMissingThingsAreNotFound) {
    HKEY key = 0;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\A", KEY_ALL_ACCESS_RW, &key, nullptr),
              ERROR_SUCCESS);
    const std::string text(2000, 'a');
    // The terminating zero from c_str makes the value 2001 bytes.
    ASSERT_EQ(RegSetValueEx(key, "", REG_SZ, text.c_str(), text.size() + 1), ERROR_SUCCESS);
    char small[1024];
    uint32_t size = sizeof(small);
    EXPECT_EQ(RegQueryValueEx(key, "", nullptr, small, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 2001u);
    // size still holds 2001 from the previous call; a missing value fails before size is looked
    // at.
    EXPECT_EQ(RegQueryValueEx(key, "missing", nullptr, small, &size), ERROR_FILE_NOT_FOUND);
    RegCloseKey(key);

    HKEY none = 0;
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Nothing", KEY_READ, &none), ERROR_FILE_NOT_FOUND);
}

TEST_F(Registry, ReadOnlyKeysRefuseWritesAndSubkeysBlockDeletion) {
    HKEY key = 0;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\B\\C", KEY_ALL_ACCESS_RW, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
    HKEY reader = 0;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\B", KEY_READ, &reader), ERROR_SUCCESS);
    // The key exists, but the handle was opened with KEY_READ, so the write is refused.
    EXPECT_EQ(RegSetValueEx(reader, "v", REG_SZ, "x", 2), ERROR_ACCESS_DENIED);
    RegCloseKey(reader);
    // Software\B\C still exists, so its parent cannot go until C is deleted.
    EXPECT_EQ(RegDeleteKey(HKEY_CURRENT_USER, "Software\\B"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteKey(HKEY_CURRENT_USER, "Software\\B\\C"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKey(HKEY_CURRENT_USER, "Software\\B"), ERROR_SUCCESS);
}

TEST_F(Registry, FileKeepsOddBytesAndSurvivesADamagedLine) {
    HKEY key = 0;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Odd]Key", KEY_ALL_ACCESS_RW, &key, nullptr),
              ERROR_SUCCESS);
    // Eight bytes holding '=', ':', a backslash, a newline, 0x01 and 0xFF. The last four are
    // written as hex escapes, as are the name's '=' and ':' and the key path's ']'.
    const std::string odd("a=b:\\\n\x01\xff", 8);
    ASSERT_EQ(RegSetValueEx(key, "name=with:colon", REG_BINARY, odd.data(), odd.size()), ERROR_SUCCESS);
    RegCloseKey(key);
    {
        std::ofstream append(UserHiveFile(), std::ios::app);
        // Both lines fall under the last section. The first has no '=' and the second has a bad
        // escape, so Load drops each and keeps the value above them.
        append << "garbage line without equals\nbad=sz:\\xZZ\n";
    }
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Odd]Key", KEY_READ, &key), ERROR_SUCCESS);
    char data[16];
    uint32_t size = sizeof(data);
    ASSERT_EQ(RegQueryValueEx(key, "name=with:colon", nullptr, data, &size), ERROR_SUCCESS);
    EXPECT_EQ(std::string(data, size), odd);
    RegCloseKey(key);
    EXPECT_EQ(HiveText().find('\xff'), std::string::npos);  // stored escaped, as text
}

}  // namespace
