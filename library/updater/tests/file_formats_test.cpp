/*
 * Tests the installation-file writer and reader, the local installation record kept under the
 * update root, change-log parsing and the root's default. The writer is checked byte for byte and
 * by round trip, and the reader against a table of texts. The LocalFiles fixture points
 * QVLIB_UPDATE_ROOT at a fresh temporary folder, so each Patcher reads and writes there. The
 * change-log tests feed raw data through PatcherTestAccess and watch reported errors through a
 * Recorder.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "library/updater/installation_file.h"
#include "library/updater/library_init.h"
#include "library/updater/local_root.h"
#include "library/updater/patcher.h"
#include "library/updater/tests/patcher_test_access.h"
#include "tools/testsupport/test_support.h"
#include "tools/updatetool/update_tree.h"

namespace {

using namespace Orrelan::Patcher;

TEST(InstallationFile, WriteGivesExactBytes) {
    // A 128-character value made only of hex digits.
    const std::string hash = std::string(64, 'c') + std::string(64, '9');
    std::ostringstream out;
    ASSERT_TRUE(WriteInstallation(out, hash));
    EXPECT_EQ(out.str(),
              "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\" ?>\n"
              "<Installation>\n"
              "  <Version Hash=\"" +
                  hash +
                  "\" />\n"
                  "</Installation>\n");

    // Whatever it writes reads back, markup characters included.
    for (const std::string& value : {hash, std::string(""), std::string("a<b&c\"d'e>")}) {
        std::stringstream stream;
        ASSERT_TRUE(WriteInstallation(stream, value));
        InstallationRecord record;
        ASSERT_TRUE(ReadInstallation(stream, record)) << stream.str();
        EXPECT_EQ(record.hash, value);
    }
}

TEST(InstallationFile, Read) {
    const std::string full =
        "<?xml version='1.0'?>\n<Installation>\n <Version Hash='abc' StartupArguments='-x' />\n"
        " <Patch Url='http://example.invalid/p' />\n</Installation>";
    const struct {
        std::string text;
        bool found;
        InstallationRecord record;
    } cases[] = {
        {full, true, {"abc", "http://example.invalid/p", "-x"}},
        // The blanked signature, after any newlines the signer appended.
        {full + "\n\n" + std::string(64, ' '), true, {"abc", "http://example.invalid/p", "-x"}},
        {"<Installation><Patch/></Installation>", true, {}},
        {"<Installation/>", true, {}},
        {"<Other><Version Hash='abc'/></Other>", false, {}},
        {"<Installation><Version Hash='abc'/>", false, {}},  // never closed
        {"not xml at all", false, {}},
        {"", false, {}},
    };
    for (const auto& c : cases) {
        std::stringstream stream(c.text);
        // Leaves the read position at the end, so the found cases pass only if reading does not
        // depend on where the caller left the stream.
        stream.seekg(0, std::ios::end);
        // Stale fields must be cleared, even for texts where nothing is found.
        InstallationRecord record{"stale", "stale", "stale"};
        EXPECT_EQ(ReadInstallation(stream, record), c.found) << c.text;
        EXPECT_EQ(record.hash, c.record.hash) << c.text;
        EXPECT_EQ(record.patchUrl, c.record.patchUrl) << c.text;
        EXPECT_EQ(record.startupArguments, c.record.startupArguments) << c.text;
    }
}

class LocalFiles : public testing::Test {
  protected:
    qvtest::TempDir root;
    // Declared after root so that root.path() exists when the setting is made. The setting lasts
    // as long as the fixture.
    qvtest::ScopedEnv rootSetting{"QVLIB_UPDATE_ROOT", root.path().string()};
    LibraryGuard library;
};

TEST_F(LocalFiles, LocalInstallationRoundTrip) {
    Patcher patcher;
    EXPECT_EQ(patcher.LoadLocalInstallation().hash, "") << "no file yet";

    const auto file = root.path() / "Software Updates" / "Installation.xml";
    qvupdatetool::WriteFile(file,
                            "<Installation><Version Hash='old' StartupArguments='-a'/><Patch Url='u'/>"
                            "</Installation>");
    EXPECT_EQ(patcher.LoadLocalInstallation().startupArguments, "-a");

    ASSERT_TRUE(patcher.SaveLocalInstallation("new"));
    const InstallationRecord record = patcher.LoadLocalInstallation();
    EXPECT_EQ(record.hash, "new");
    // Saving writes only the hash, so the earlier arguments and patch URL are gone on reload.
    EXPECT_EQ(record.startupArguments, "") << "only the hash is written";
    EXPECT_EQ(record.patchUrl, "");
}

TEST_F(LocalFiles, SaveFailsWhenTheFolderCannotBeMade) {
    // A plain file where the Software Updates folder belongs makes folder creation fail.
    qvupdatetool::WriteFile(root.path() / "Software Updates", "a file in the way");
    Patcher patcher;
    EXPECT_FALSE(patcher.SaveLocalInstallation("new"));
}

TEST_F(LocalFiles, RootIsTheSettingNotTheCurrentFolder) {
    qvtest::TempDir elsewhere;
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(elsewhere.path());
    Patcher patcher;
    const bool saved = patcher.SaveLocalInstallation("h");
    // The working folder is restored before any assertion, so a failure cannot leave later tests
    // running in the temporary folder.
    std::filesystem::current_path(previous);
    ASSERT_TRUE(saved);
    EXPECT_TRUE(std::filesystem::exists(root.path() / "Software Updates" / "Installation.xml"));
    EXPECT_FALSE(std::filesystem::exists(elsewhere.path() / "Software Updates"));
}

TEST_F(LocalFiles, ChangeLogKeepsBytesAndIsBounded) {
    // The explicit length 25 keeps the embedded NUL and the bytes after it. CR LF and NUL must all
    // survive parsing.
    const std::string text = std::string("line one\r\nline two\0three\n", 25) + std::string(3000, 'x');
    {
        Patcher patcher;
        updatertest::Recorder recorder;
        recorder.Attach(patcher);
        PatcherTestAccess::SetData(patcher, text);
        ASSERT_TRUE(patcher.ParseChangeLog());
        EXPECT_EQ(patcher.GetChangeLog(), text);
        EXPECT_TRUE(recorder.errors.empty());
    }
    {
        Patcher patcher;
        updatertest::Recorder recorder;
        recorder.Attach(patcher);
        // One byte over kMaxChangeLogBytes must be refused with one error, an empty log and the
        // Failed state.
        PatcherTestAccess::SetData(patcher, std::string(kMaxChangeLogBytes + 1, 'x'));
        EXPECT_FALSE(patcher.ParseChangeLog());
        EXPECT_EQ(patcher.GetChangeLog(), "");
        EXPECT_EQ(recorder.errors, std::vector<std::string>{"Bad change log."});
        EXPECT_EQ(patcher.GetState(), PatcherState::Failed);
    }
}

}  // namespace

namespace {

TEST(LocalRoot, DefaultsToTheProgramFolder) {
    // With the setting empty, the root falls back to the test binary's folder.
    qvtest::ScopedEnv unset("QVLIB_UPDATE_ROOT", "");
    EXPECT_EQ(Orrelan::Patcher::UpdateRoot(), qvtest::BinDir());
}

}  // namespace
