/*
 * Tests QVProducts' product table: which rows the edition keeps, lookups by identification buffer
 * and by file extension, and the desktop file associations it writes. Expected results differ by
 * edition, so each check branches on Branding::BrandIsMaker. ProductTable applies an empty command
 * line and records debug lines, so a lookup's logging can be compared exactly. The association
 * tests point XDG_DATA_HOME at a temporary folder and read back the files written there.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include "app/core/branding.h"
#include "app/core/editor_class_names.h"
#include "app/core/program_path.h"
#include "app/core/qv_debug.h"
#include "app/core/startup_switches.h"
#include "app/link/qv_buffer.h"
#include "app/link/qv_products.h"
#include "tools/testsupport/app_services.h"
#include "tools/testsupport/scripted_prompt_service.h"
#include "tools/testsupport/test_support.h"

namespace {

bool MakerEdition() {
    return Branding::BrandIsMaker();
}

// Each int is narrowed to a byte by static_cast, so only values 0 to 255 arrive as written.
QVBuffer BufferOf(std::initializer_list<int> bytes) {
    QVBuffer buffer;
    for (const int b : bytes) {
        buffer.Append(static_cast<uint8_t>(b));
    }
    return buffer;
}

class ProductTable : public ::testing::Test {
  protected:
    void SetUp() override {
        app_.ApplySwitches(QString(), true);
        app_.CaptureDebugLines();
    }

  private:
    qvtest::AppServices app_;

  protected:
    // Binds to app_'s line list. This works because app_ is declared, and therefore constructed,
    // before this member.
    std::vector<QString>& lines = app_.lines;
};

// Indices are 1-based. The maker edition keeps two rows, Lumet first; the other edition keeps only
// the Wyndle row, device 100,1.
TEST_F(ProductTable, EditionFilterKeepsOnlyThisManufacturersRows) {
    const QVProductList& list = QVProducts::ProductList();
    if (MakerEdition()) {
        ASSERT_EQ(list.Size(), 2);
        EXPECT_EQ(list.ByIndex(1).name(), QStringLiteral("Lumet"));
        EXPECT_EQ(list.ByIndex(1).Class(), EditorClass::kLumet);
        EXPECT_EQ(list.ByIndex(1).fileExtension(), QStringLiteral("lumet"));
        EXPECT_EQ(list.ByIndex(1).fileDescription(), QStringLiteral("Lumet File"));
        EXPECT_EQ(list.ByIndex(2).deviceMajorID(), 100);
    } else {
        ASSERT_EQ(list.Size(), 1);
        const QVProductProfile& row = list.ByIndex(1);
        EXPECT_EQ(row.name(), QStringLiteral("Wyndle"));
        EXPECT_EQ(row.Class(), EditorClass::kWyndle);
        EXPECT_EQ(row.deviceMajorID(), 100);
        EXPECT_EQ(row.deviceMinorID(), 1);
        EXPECT_EQ(row.fileExtension(), QStringLiteral("Wyndle"));
        EXPECT_EQ(row.fileDescription(), QStringLiteral("Wyndle File"));
        EXPECT_EQ(row.TypeName(), QStringLiteral("Wyndle.Wyndle"));
    }
    // A scripted prompt service is installed while the out-of-range indices 0 and Size()+1 are
    // tried. Each of them throws QVDebug::AssertionFailure.
    ScriptedPromptService prompts;
    ScopedPromptService use(prompts);
    EXPECT_THROW(list.ByIndex(0), QVDebug::AssertionFailure);
    EXPECT_THROW(list.ByIndex(list.Size() + 1), QVDebug::AssertionFailure);
}

TEST_F(ProductTable, ByIdentificationBufferTable) {
    struct Case {
        std::initializer_list<int> bytes;
        const char* thisEdition;  // product name found, or "" for none
        const char* makerEdition;
        const char* debugLine;  // "" for none
    };
    // The fifth byte must equal the sum of the first four: 100+1+1+0 gives 102. A wrong sum logs
    // one line; other misses log none. Extra trailing bytes are ignored, and a buffer shorter than
    // five bytes matches nothing. Version bytes do not affect the match: 1,1,3,7 with 12 still
    // finds Lumet. For 200,50,10,0 the sum is 260, and its low byte 4 is still reported bad.
    const Case cases[] = {
        {{100, 1, 1, 0, 102}, "Wyndle", "Lumet", ""},
        {{100, 1, 1, 0, 102, 77, 1}, "Wyndle", "Lumet", ""},
        {{100, 1, 1, 0, 101}, "", "", "Bad product checksum 101 (device 100,1 version 1.0)"},
        {{1, 1, 0, 0, 2}, "", "Lumet", ""},
        {{1, 1, 3, 7, 12}, "", "Lumet", ""},
        {{100, 1, 1, 0}, "", "", ""},
        {{}, "", "", ""},
        {{200, 50, 10, 0, 4}, "", "", "Bad product checksum 4 (device 200,50 version 10.0)"},
        {{100, 2, 0, 0, 102}, "", "", ""},
        {{1, 100, 0, 0, 101}, "", "", ""},
    };
    for (const auto& c : cases) {
        const QVBuffer buffer = BufferOf(c.bytes);
        SCOPED_TRACE(buffer.ToString().toStdString());
        lines.clear();
        const QVProductProfile* found = QVProducts::ProductList().ByIdentificationBuffer(buffer);
        const QString expected = QString::fromUtf8(MakerEdition() ? c.makerEdition : c.thisEdition);
        EXPECT_EQ(found ? found->name() : QString(), expected);
        if (*c.debugLine) {
            EXPECT_EQ(lines, std::vector<QString>{QString::fromUtf8(c.debugLine)});
        } else {
            EXPECT_TRUE(lines.empty());
        }
    }
    // In the maker edition the edition's own row (100,1) carries the product word as its name.
    if (MakerEdition()) {
        EXPECT_EQ(QVProducts::ProductList().ByIdentificationBuffer(BufferOf({100, 1, 1, 0, 102})),
                  &QVProducts::ProductList().ByIndex(2));
    }
}

// The row from another manufacturer is filtered out, so only Twin is added. Twin shares device
// 100,1 with any earlier row and is still returned, because the higher index wins.
TEST_F(ProductTable, ByIdentificationBufferGivesTheHigherIndexOnADuplicate) {
    QVProductList list;
    const int32_t before = list.Size();
    list.AddProduct(Branding::ManufacturerID, QStringLiteral("Twin"), QStringLiteral("Tavrel.Twin"), 100, 1,
                    QStringLiteral("twin"), QStringLiteral("Twin File"), false);
    list.AddProduct(QStringLiteral("ZZ"), QStringLiteral("Other"), QStringLiteral("Tavrel.Other"), 100, 1,
                    QStringLiteral("other"), QStringLiteral("Other File"), false);
    ASSERT_EQ(list.Size(), before + 1);
    const QVProductProfile* found = list.ByIdentificationBuffer(BufferOf({100, 1, 0, 0, 101}));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->name(), QStringLiteral("Twin"));
}

TEST_F(ProductTable, ByExtensionTable) {
    // Matching ignores case but must be exact: a leading dot or a trailing space fails, and an
    // empty extension finds nothing.
    const std::pair<const char*, const char*> thisEdition[] = {
        {"Wyndle", "Wyndle"}, {"wyndle", "Wyndle"}, {"WYNDLE", "Wyndle"}, {"wYnDlE", "Wyndle"}, {"", ""},
        {"lumet", ""},        {".Wyndle", ""},      {"Wyndle ", ""},
    };
    const std::pair<const char*, const char*> makerEdition[] = {
        {"lumet", "Lumet"},
        {"LUMET", "Lumet"},
        {"Wyndle", ""},
        {"", ""},
    };
    const QVProductList& list = QVProducts::ProductList();
    if (MakerEdition()) {
        for (const auto& [extension, name] : makerEdition) {
            const QVProductProfile* found = list.ByExtension(QString::fromUtf8(extension));
            EXPECT_EQ(found ? found->name() : QString(), QString::fromUtf8(name)) << extension;
        }
        // Both rows have the extension; the first in index order wins.
        EXPECT_EQ(list.ByExtension(QStringLiteral("Lumet")), &list.ByIndex(1));
    } else {
        for (const auto& [extension, name] : thisEdition) {
            const QVProductProfile* found = list.ByExtension(QString::fromUtf8(extension));
            EXPECT_EQ(found ? found->name() : QString(), QString::fromUtf8(name)) << extension;
        }
    }
}

TEST(ProductAssociations, ExecArgumentStaysOneArgument) {
    // Two levels of escaping keep the path one Exec argument. First the quoting level backslashes
    // each double quote, dollar sign, backtick and backslash; then the string level doubles every
    // backslash. So a"b becomes a\\"b, and one backslash becomes four. A percent sign is doubled.
    const std::pair<const char*, const char*> cases[] = {
        {"/opt/Wyndle/Wyndle", "\"/opt/Wyndle/Wyndle\""},
        {"/opt/My Programs/Wyndle", "\"/opt/My Programs/Wyndle\""},
        {"/opt/a\"b/Wyndle", "\"/opt/a\\\\\"b/Wyndle\""},
        {"/opt/$HOME/`x`", "\"/opt/\\\\$HOME/\\\\`x\\\\`\""},
        {"/opt/100%/W", "\"/opt/100%%/W\""},
        {"/opt/back\\slash", "\"/opt/back\\\\\\\\slash\""},
    };
    for (const auto& [path, argument] : cases) {
        EXPECT_EQ(QVProducts::DesktopExecArgument(QString::fromUtf8(path)), QString::fromUtf8(argument))
            << path;
    }
}

// Returns an empty string when the file cannot be opened, so the contains checks fail instead of
// crashing.
QString ReadText(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return QString();
    }
    return QString::fromUtf8(file.readAll());
}

// Registers every row into a temporary data home, then checks the last row's MIME package and
// desktop entry. The entry's Exec line quotes the program path and passes the file as %f.
TEST(ProductAssociations, RegisterWritesTheTypeAndTheOpenCommand) {
    qvtest::TempDir home;
    const QString dataHome = QString::fromStdString(home.path().string()) + QStringLiteral("/data");
    qvtest::ScopedEnv xdg("XDG_DATA_HOME", dataHome.toStdString());
    qvtest::ScopedEnv path("PATH", "/nonexistent");  // no desktop-database tools are run

    const QVProductList& list = QVProducts::ProductList();
    for (int32_t i = 1; i <= list.Size(); ++i) {
        list.ByIndex(i).RegisterFileAssociations();
    }
    const QVProductProfile& row = list.ByIndex(list.Size());
    const QString type = row.TypeName();
    const QString mime =
        ReadText(dataHome + QStringLiteral("/mime/packages/") + type + QStringLiteral(".xml"));
    EXPECT_TRUE(mime.contains(QStringLiteral("<mime-type type=\"") + row.MimeType() + QStringLiteral("\">")));
    EXPECT_TRUE(
        mime.contains(QStringLiteral("<comment>") + row.fileDescription() + QStringLiteral("</comment>")));
    EXPECT_TRUE(
        mime.contains(QStringLiteral("<glob pattern=\"*.") + row.fileExtension() + QStringLiteral("\"/>")));

    const QString entry =
        ReadText(dataHome + QStringLiteral("/applications/") + type + QStringLiteral(".desktop"));
    EXPECT_TRUE(entry.startsWith(QStringLiteral("[Desktop Entry]\n")));
    EXPECT_TRUE(
        entry.contains(QStringLiteral("\nExec=\"") + QVIO::ProgramPath() + QStringLiteral("\" %f\n")));
    EXPECT_TRUE(entry.contains(QStringLiteral("\nMimeType=") + row.MimeType() + QStringLiteral(";\n")));
    if (!MakerEdition()) {
        EXPECT_EQ(type, QStringLiteral("Wyndle.Wyndle"));
        EXPECT_EQ(row.MimeType(), QStringLiteral("application/x-wyndle.wyndle"));
    }
}

// A row initialized with false as its last argument writes nothing at all. A data home that is a
// regular file blocks every folder below it, and registration must still not throw. The first
// environment override ends with its block, before the second one is set.
TEST(ProductAssociations, RowsWithoutAssociationAndUnwritableFoldersWriteNothing) {
    qvtest::TempDir home;
    const QString dataHome = QString::fromStdString(home.path().string());
    qvtest::ScopedEnv path("PATH", "/nonexistent");
    {
        qvtest::ScopedEnv xdg("XDG_DATA_HOME", dataHome.toStdString());
        QVProductProfile quiet;
        quiet.Initialize(QStringLiteral("Quiet"), QStringLiteral("Tavrel.Quiet"), 5, 5, QStringLiteral("q"),
                         QStringLiteral("Quiet File"), false);
        quiet.RegisterFileAssociations();
        EXPECT_TRUE(QDir(dataHome).isEmpty());
    }
    // A data folder that is a file: nothing can be created below it, and nothing fails loudly.
    QFile blocker(dataHome + QStringLiteral("/blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    qvtest::ScopedEnv xdg("XDG_DATA_HOME", (dataHome + QStringLiteral("/blocker")).toStdString());
    EXPECT_NO_THROW(QVProducts::ProductList().ByIndex(1).RegisterFileAssociations());
}

}  // namespace
