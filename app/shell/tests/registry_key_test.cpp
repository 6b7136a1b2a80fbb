/*
 * Tests RegistryKey and the QVRegistry settings key, which keep values in a per-user hive file
 * under XDG_CONFIG_HOME. Each test gets a fresh temporary config home and selects the user hive,
 * so it starts with no settings key. Assertion failures are reported as prompts, which are
 * scripted here and can be counted. RawValue and SetRaw call the qvreg functions directly, to
 * inspect the bytes the typed accessors write or to forge values of the wrong shape.
 */
#include <gtest/gtest.h>

#include "app/core/qv_debug.h"
#include "app/core/scripted_prompt_service.h"
#include "app/shell/registry_key.h"
#include "tools/testsupport/test_support.h"

namespace {

class SettingsKey : public ::testing::Test {
  protected:
    // Members are built in declaration order. The temporary directory therefore exists before
    // XDG_CONFIG_HOME points at it, and the scripted prompts exist before they are installed.
    // SelectUserHive runs last, after the variable is set.
    SettingsKey() : config_("XDG_CONFIG_HOME", home_.path().string()), usePrompts_(prompts) {
        QVRegistry::SelectUserHive();
    }

    // The raw bytes of a value of the settings key.
    static std::string RawValue(const QString& name, uint32_t* type = nullptr) {
        // Opens the key read-only and returns a marker string when it is missing, so the result is
        // never confused with a stored empty value.
        qvreg::HKEY key = 0;
        if (qvreg::RegOpenKeyEx(qvreg::HKEY_CURRENT_USER, QVRegistry::SettingsSubkey().toStdString(),
                                qvreg::KEY_READ, &key) != qvreg::ERROR_SUCCESS) {
            return "<no key>";
        }
        // The 4096-byte buffer goes in as the size. The call replaces the size with the value's
        // actual length, and the buffer is then cut to that length.
        std::string data(4096, '\0');
        uint32_t size = static_cast<uint32_t>(data.size());
        const int32_t result = qvreg::RegQueryValueEx(key, name.toStdString(), type, data.data(), &size);
        qvreg::RegCloseKey(key);
        if (result != qvreg::ERROR_SUCCESS) {
            return "<no value>";
        }
        data.resize(size);
        return data;
    }

    // Writes arbitrary bytes under any type, bypassing the typed setters, so the read tests can
    // face malformed values.
    static void SetRaw(const QString& name, uint32_t type, const std::string& bytes) {
        auto key = QVRegistry::CreateSettingsKey();
        ASSERT_NE(key, nullptr);
        qvreg::RegSetValueEx(key->Handle(), name.toStdString(), type, bytes.data(),
                             static_cast<uint32_t>(bytes.size()));
    }

    qvtest::TempDir home_;
    qvtest::ScopedEnv config_;
    ScriptedPromptService prompts;
    ScopedPromptService usePrompts_;
};

// Opening before anything is written returns null. Writing one integer creates the hive file under
// <config home>/Pellmark/Wyndle. A key opened read-only reports ReadOnly and reads the value back.
TEST_F(SettingsKey, LivesUnderTheBrandAndProductInTheEditionsOwnFile) {
    EXPECT_EQ(QVRegistry::SettingsSubkey(), QStringLiteral("Software\\Pellmark\\Wyndle"));
    EXPECT_EQ(QVRegistry::OpenSettingsKeyReadOnly(), nullptr);
    auto key = QVRegistry::CreateSettingsKey();
    ASSERT_NE(key, nullptr);
    key->SetIntegers(QStringLiteral("Update"), 1);
    key.reset();
    EXPECT_EQ(qvreg::UserHiveFile(), home_.path() / "Pellmark/Wyndle/registry.ini");
    EXPECT_TRUE(std::filesystem::exists(qvreg::UserHiveFile()));
    auto read = QVRegistry::OpenSettingsKeyReadOnly();
    ASSERT_NE(read, nullptr);
    EXPECT_TRUE(read->ReadOnly());
    EXPECT_EQ(read->Integers(QStringLiteral("Update")), 1);
}

// Each string is followed by a NUL, and one more NUL ends the list. "x","y" gives 5 bytes, and an
// empty list is just the two NULs. Text is UTF-8: "/home/" (6) plus ü (2 bytes) plus "/a b.Wyndle"
// (11) plus two NULs is 21 bytes.
TEST_F(SettingsKey, ListsAreStoredAsMultiStringsEndingInTwoNuls) {
    struct Case {
        QStringList list;
        std::string bytes;
        QStringList readBack;
    };
    const Case cases[] = {
        {{QStringLiteral("x"), QStringLiteral("y")},
         std::string("x\0y\0\0", 5),
         {QStringLiteral("x"), QStringLiteral("y")}},
        {{}, std::string("\0\0", 2), {}},
        {{QStringLiteral("/home/ü/a b.Wyndle")},
         std::string("/home/\xC3\xBC/a b.Wyndle\0\0", 21),
         {QStringLiteral("/home/ü/a b.Wyndle")}},
    };
    for (const Case& c : cases) {
        auto key = QVRegistry::CreateSettingsKey();
        ASSERT_NE(key, nullptr);
        key->SetStringArrays(QStringLiteral("MRUList"), c.list);
        uint32_t type = 0;
        EXPECT_EQ(RawValue(QStringLiteral("MRUList"), &type), c.bytes);
        EXPECT_EQ(type, qvreg::REG_MULTI_SZ);
        EXPECT_EQ(key->StringArrays(QStringLiteral("MRUList")), c.readBack);
    }
}

// An integer reads as 0 unless its value is exactly four bytes. Four bytes are read little-endian
// as signed, so FE FF FF FF gives -2. A one-byte multi-string without terminators reads as an
// empty list. Missing values read as 0, an empty string or an empty list.
TEST_F(SettingsKey, ValuesOfAnotherShapeReadAsEmpty) {
    SetRaw(QStringLiteral("short"), qvreg::REG_DWORD, std::string("\1\0", 2));
    SetRaw(QStringLiteral("long"), qvreg::REG_DWORD, std::string("\1\0\0\0\0", 5));
    SetRaw(QStringLiteral("negative"), qvreg::REG_DWORD, std::string("\xFE\xFF\xFF\xFF", 4));
    SetRaw(QStringLiteral("one byte"), qvreg::REG_MULTI_SZ, std::string("x", 1));
    auto key = QVRegistry::OpenSettingsKeyReadOnly();
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->Integers(QStringLiteral("short")), 0);
    EXPECT_EQ(key->Integers(QStringLiteral("long")), 0);
    EXPECT_EQ(key->Integers(QStringLiteral("negative")), -2);
    EXPECT_EQ(key->Integers(QStringLiteral("missing")), 0);
    EXPECT_EQ(key->Strings(QStringLiteral("missing")), QString());
    EXPECT_EQ(key->StringArrays(QStringLiteral("one byte")), QStringList());
    EXPECT_EQ(key->StringArrays(QStringLiteral("missing")), QStringList());
}

// 3003 characters plus the terminating NUL come to 3004 bytes, which is under RawValue's 4096-byte
// buffer. An empty name addresses the key's default value. Three hundred list entries round-trip
// unchanged.
TEST_F(SettingsKey, LongTextsAreReadWhole) {
    const QString text = QString(3000, QLatin1Char('t')) + QStringLiteral("end");
    auto key = QVRegistry::CreateSettingsKey();
    ASSERT_NE(key, nullptr);
    key->SetStrings(QStringLiteral("long"), text);
    key->SetStrings(QString(), QStringLiteral("default"));
    EXPECT_EQ(RawValue(QStringLiteral("long")).size(), 3004u);
    EXPECT_EQ(key->Strings(QStringLiteral("long")), text);
    EXPECT_EQ(key->Strings(QString()), QStringLiteral("default"));
    QStringList many;
    for (int i = 0; i < 300; ++i) {
        many.append(QStringLiteral("/d/file%1.Wyndle").arg(i));
    }
    key->SetStringArrays(QStringLiteral("many"), many);
    EXPECT_EQ(key->StringArrays(QStringLiteral("many")), many);
}

// CreateKey reports created only the first time and opens the existing key afterwards. DeleteValue
// succeeds once and then fails. After DeleteKey, OpenKey fails and leaves the object closed and
// not read-only.
TEST_F(SettingsKey, CreateOpensAnExistingKeyAndDeleteRemovesIt) {
    RegistryKey key;
    bool created = false;
    ASSERT_TRUE(key.CreateKey(qvreg::HKEY_CURRENT_USER, QStringLiteral("Software\\Test\\Key"), &created));
    EXPECT_TRUE(created);
    key.SetIntegers(QStringLiteral("n"), 7);
    EXPECT_TRUE(key.DeleteValue(QStringLiteral("n")));
    EXPECT_FALSE(key.DeleteValue(QStringLiteral("n")));
    key.CloseKey();
    EXPECT_FALSE(key.Opened());
    ASSERT_TRUE(key.CreateKey(qvreg::HKEY_CURRENT_USER, QStringLiteral("Software\\Test\\Key"), &created));
    EXPECT_FALSE(created);
    key.CloseKey();
    EXPECT_TRUE(key.DeleteKey(qvreg::HKEY_CURRENT_USER, QStringLiteral("Software\\Test\\Key")));
    EXPECT_FALSE(key.OpenKey(qvreg::HKEY_CURRENT_USER, QStringLiteral("Software\\Test\\Key")));
    EXPECT_FALSE(key.Opened());
    EXPECT_FALSE(key.ReadOnly());
}

// Five misuses each throw: Handle on a closed key, three setters on a read-only key, and OpenKey
// on an already open key. Each one is also reported as a prompt, hence five messages, and no value
// "n" was written.
TEST_F(SettingsKey, MisuseIsCaughtByAssertions) {
    RegistryKey closed;
    EXPECT_THROW(closed.Handle(), QVDebug::AssertionFailure);
    auto writable = QVRegistry::CreateSettingsKey();
    ASSERT_NE(writable, nullptr);
    writable.reset();
    auto key = QVRegistry::OpenSettingsKeyReadOnly();
    ASSERT_NE(key, nullptr);
    EXPECT_THROW(key->SetIntegers(QStringLiteral("n"), 1), QVDebug::AssertionFailure);
    EXPECT_THROW(key->SetStrings(QStringLiteral("s"), QStringLiteral("v")), QVDebug::AssertionFailure);
    EXPECT_THROW(key->SetStringArrays(QStringLiteral("l"), {}), QVDebug::AssertionFailure);
    EXPECT_THROW(key->OpenKey(qvreg::HKEY_CURRENT_USER, QVRegistry::SettingsSubkey()),
                 QVDebug::AssertionFailure);
    EXPECT_EQ(RawValue(QStringLiteral("n")), "<no value>");
    EXPECT_EQ(prompts.MessageTexts().size(), 5u);
}

}  // namespace
