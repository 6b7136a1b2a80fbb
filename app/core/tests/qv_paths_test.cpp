/*
 * Checks that File and the QVIO path helpers split a path the same way into directory, file name
 * and extension, and that ProgramPath names the running test binary.
 */
#include <gtest/gtest.h>

#include <QFileInfo>
#include <filesystem>

#include "app/core/qv_paths.h"
#include "tools/testsupport/test_support.h"

namespace {

TEST(PathParts, Table) {
    struct Case {
        const char* path;
        const char* directory;
        const char* filename;
        const char* extension;
    };
    // The directory keeps its trailing slash, and the extension is what follows the last dot of
    // the file name. Only '/' separates folders, so a backslash path is all file name.
    const Case cases[] = {
        {"/home/me/docs/song.Wyndle", "/home/me/docs/", "song.Wyndle", "Wyndle"},
        {"/home/my.docs/song", "/home/my.docs/", "song", ""},
        {"song.tar.Wyndle", "", "song.tar.Wyndle", "Wyndle"},
        {"song.", "", "song.", ""},
        {"plain", "", "plain", ""},
        {"", "", "", ""},
        {"/", "/", "", ""},
        {"/docs/.hidden", "/docs/", ".hidden", "hidden"},
        {"C:\\docs\\song.Wyndle", "", "C:\\docs\\song.Wyndle", "Wyndle"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const QString path = QString::fromUtf8(c.path);
        File file;
        file.SetCompletePath(path);
        EXPECT_EQ(file.CompletePath(), path);
        EXPECT_EQ(file.Directory(), QString::fromUtf8(c.directory));
        EXPECT_EQ(file.filename(), QString::fromUtf8(c.filename));
        EXPECT_EQ(file.Extension(), QString::fromUtf8(c.extension));
        EXPECT_EQ(QVIO::GetDirectory(path), file.Directory());
        EXPECT_EQ(QVIO::GetFileName(path), file.filename());
        EXPECT_EQ(QVIO::GetExtension(path), file.Extension());
    }
}

TEST(PathParts, ProgramPathIsThisTestBinary) {
    const QString path = QVIO::ProgramPath();
    EXPECT_TRUE(QFileInfo(path).isAbsolute());
    // On Linux the /proc/self/exe link names the running executable, which gives the expected
    // path.
    EXPECT_EQ(path.toStdString(), std::filesystem::read_symlink("/proc/self/exe").string());
    EXPECT_EQ(QVIO::GetDirectory(path).toStdString(), qvtest::BinDir().string() + "/");
}

}  // namespace
