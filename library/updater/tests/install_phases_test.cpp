// The install phases: compare, download, install, verify, delete, write the version.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <iterator>

#include "library/updater/tests/update_fixture.h"

namespace {

using namespace Orrelan::Patcher;
using namespace updatertest;
using Strings = std::vector<std::string>;
using States = std::vector<PatcherState>;
namespace fs = std::filesystem;

// Highly compressible: a small compressed block expands to far more than one output block.
const std::string kBigFile = std::string(3 * 1024 * 1024, '\0') + "end";

// Every test starts from the same layout. "Wyndle" differs between the published tree and the
// installation, "Read Me.txt" is identical in both, and "a/b/c/deep.bin" exists only on the
// published side. The local version starts as "version 1", which is never a manifest hash.
class Install : public UpdateFixture {
  protected:
    Install() {
        WriteSource("Wyndle", "program version 2");
        WriteSource("Read Me.txt", "same in both");
        WriteSource("a/b/c/deep.bin", kBigFile);
        WriteInstalled("Wyndle", "program version 1");
        WriteInstalled("Read Me.txt", "same in both");
        SetLocalVersion("version 1");
    }

    // Counts how many times one path below the program's base was requested, e.g.
    // "Download/Wyndle.bz2". Zero means the file was never fetched.
    std::size_t RequestsFor(const std::string& path) const {
        const Strings paths = RequestsBelowBase();
        return static_cast<std::size_t>(std::count(paths.begin(), paths.end(), path));
    }
};

// Both changed files are made to match, so the patcher still passes through Downloading but makes
// only its first three requests.
TEST_F(Install, NothingToFetchWhenAllMatch) {
    WriteInstalled("a/b/c/deep.bin", kBigFile);
    WriteInstalled("Wyndle", "program version 2");
    Publish();
    auto patcher = StartCheck();
    EXPECT_EQ(Drive(*patcher, {PatcherState::Installing}), PatcherState::Installing);
    EXPECT_EQ(recorder.states, (States{PatcherState::CheckingVersion, PatcherState::FetchingManifest,
                                       PatcherState::FetchingChangeLog, PatcherState::ComparingFiles,
                                       PatcherState::Downloading, PatcherState::Installing}));
    EXPECT_EQ(server->Requests().size(), 3u) << "no downloads";
    // Every file was compared, in the manifest's walk order.
    Strings compared;
    // The recorder also holds empty file names, which are dropped here so only compared files
    // remain.
    std::copy_if(recorder.files.begin(), recorder.files.end(), std::back_inserter(compared),
                 [](const std::string& name) { return !name.empty(); });
    // The deep file comes first because a directory's subdirectories are walked before its own
    // files. The two root files then follow in manifest order.
    EXPECT_EQ(compared, (Strings{"a/b/c/deep.bin", "Read Me.txt", "Wyndle"}));
}

// Driving stops once Installing is reached, that is, after downloads and before any installed file
// is replaced.
TEST_F(Install, ChangedFilesAreDownloadedOnce) {
    Publish();
    auto patcher = StartCheck();
    EXPECT_EQ(Drive(*patcher, {PatcherState::Installing}), PatcherState::Installing);
    // The streamed errors[0] is only evaluated when the expectation fails, which means the vector
    // is non-empty.
    EXPECT_TRUE(recorder.errors.empty()) << recorder.errors[0];

    // The deep file's folders were made under the download folder, and the whole file arrived.
    EXPECT_EQ(qvupdatetool::ReadFile(DownloadFolder() / "a/b/c/deep.bin"), kBigFile);
    EXPECT_EQ(qvupdatetool::ReadFile(DownloadFolder() / "Wyndle"), "program version 2");
    EXPECT_FALSE(fs::exists(DownloadFolder() / "Read Me.txt")) << "unchanged files are not fetched";
    EXPECT_EQ(RequestsBelowBase(),
              (Strings{"Installation.xml.bz2", "Installation Manifest.xml.bz2", "Change Log.txt.bz2",
                       "Download/a/b/c/deep.bin.bz2", "Download/Wyndle.bz2"}));
    // The fourth request is the deep file. Each path segment is escaped on its own, so the dots
    // become %2E while the folder separators stay literal.
    EXPECT_EQ(server->Requests()[3].target, "/QVUpdate/Tavrel/Download/a/b/c/deep%2Ebin%2Ebz2");
    EXPECT_EQ(ReadInstalled("Wyndle"), "program version 1") << "nothing is installed before the pause";
}

// A leftover copy in the download folder whose content already matches is used without a request.
// One that differs is downloaded again and overwritten.
TEST_F(Install, StaleMatchingDownloadIsReused) {
    qvupdatetool::WriteFile(DownloadFolder() / "a/b/c/deep.bin", kBigFile);
    qvupdatetool::WriteFile(DownloadFolder() / "Wyndle", "left over from an older update");
    Publish();
    auto patcher = StartCheck();
    EXPECT_EQ(Drive(*patcher, {PatcherState::Installing}), PatcherState::Installing);
    EXPECT_EQ(RequestsFor("Download/a/b/c/deep.bin.bz2"), 0u);
    EXPECT_EQ(RequestsFor("Download/Wyndle.bz2"), 1u) << "a stale copy that differs is fetched again";
    EXPECT_EQ(qvupdatetool::ReadFile(DownloadFolder() / "Wyndle"), "program version 2");
}

// The served file is replaced after Publish, so the manifest still describes the original content.
// The check after download fails after exactly one request, and nothing is installed.
TEST_F(Install, TamperedDownloadFailsAfterOneRequest) {
    Publish();
    qvupdatetool::WriteFile(TreeFolder() / "Download" / "Wyndle.bz2",
                            qvupdatetool::Compress("something else"));
    auto patcher = StartCheck();
    EXPECT_EQ(Drive(*patcher), PatcherState::Failed);
    EXPECT_EQ(recorder.errors, (Strings{"Wyndle doesn't match the patch description."}));
    EXPECT_EQ(RequestsFor("Download/Wyndle.bz2"), 1u);
    EXPECT_EQ(ReadInstalled("Wyndle"), "program version 1");
}

// A plain file sits where the download folder must go, so creating it fails. The message carries a
// system error after a fixed prefix, so only the prefix is compared.
TEST_F(Install, DownloadFolderThatCannotBeMade) {
    qvupdatetool::WriteFile(root.path() / "Software Updates" / "Download", "a file in the way");
    Publish();
    auto patcher = StartCheck();
    EXPECT_EQ(Drive(*patcher), PatcherState::Failed);
    ASSERT_EQ(recorder.errors.size(), 1u);
    EXPECT_EQ(recorder.errors[0].rfind("Boost error while updating: ", 0), 0u) << recorder.errors[0];
}

TEST_F(Install, PhasesReplaceFilesAndRecordTheVersion) {
    // The installed program is made executable first, so the check below shows that replacing it
    // keeps the mode.
    fs::permissions(root.path() / "Wyndle", fs::perms(0755));
    Publish();
    auto patcher = StartCheck();
    EXPECT_EQ(Drive(*patcher), PatcherState::Finished);
    EXPECT_TRUE(recorder.errors.empty()) << recorder.errors[0];
    EXPECT_EQ(recorder.states, (States{PatcherState::CheckingVersion, PatcherState::FetchingManifest,
                                       PatcherState::FetchingChangeLog, PatcherState::ComparingFiles,
                                       PatcherState::Downloading, PatcherState::Installing,
                                       PatcherState::VerifyingInstall, PatcherState::RemovingTemporaries,
                                       PatcherState::WritingVersion, PatcherState::Finished}));

    EXPECT_EQ(ReadInstalled("Wyndle"), "program version 2");
    EXPECT_EQ(ReadInstalled("a/b/c/deep.bin"), kBigFile);
    EXPECT_EQ(ReadInstalled("Read Me.txt"), "same in both");
    EXPECT_EQ(fs::status(root.path() / "Wyndle").permissions(), fs::perms(0755))
        << "the program stays runnable";
    EXPECT_FALSE(fs::exists(DownloadFolder() / "Wyndle"));
    EXPECT_FALSE(fs::exists(DownloadFolder() / "a/b/c/deep.bin"));
    // No temporary copies are left beside the installed files.
    for (const auto& entry : fs::recursive_directory_iterator(root.path())) {
        // Temporary copies made while replacing files carry ".update-" in their names, and none
        // may survive a finished run.
        EXPECT_EQ(entry.path().filename().string().find(".update-"), std::string::npos) << entry.path();
    }
    // On success the stored local version becomes the manifest's hash, replacing "version 1".
    EXPECT_EQ(LocalVersion(), ManifestHash());

    // The next check finds the installation current.
    const std::size_t before = server->Requests().size();
    // A second check against the same server needs only the version request and goes straight from
    // CheckingVersion to Finished.
    auto next = StartCheck();
    EXPECT_EQ(Drive(*next), PatcherState::Finished);
    EXPECT_EQ(recorder.states, (States{PatcherState::CheckingVersion, PatcherState::Finished}));
    EXPECT_EQ(server->Requests().size(), before + 1);
}

TEST_F(Install, FailedCopyKeepsTheInstalledFile) {
    Publish();
    auto patcher = StartCheck();
    ASSERT_EQ(Drive(*patcher, {PatcherState::Installing}), PatcherState::Installing);
    // The patcher is paused between downloading and installing, so removing the download here
    // makes the copy step itself fail.
    fs::remove(DownloadFolder() / "Wyndle");  // the copy into place cannot be made
    EXPECT_EQ(Drive(*patcher), PatcherState::Failed);
    ASSERT_EQ(recorder.errors.size(), 1u);
    EXPECT_EQ(recorder.errors[0].rfind("Boost error while installing: ", 0), 0u) << recorder.errors[0];
    EXPECT_EQ(ReadInstalled("Wyndle"), "program version 1");
    // The failure leaves both the old program and the old version in place.
    EXPECT_EQ(LocalVersion(), "version 1") << "the version is only written at the end";
}

TEST_F(Install, DownloadDeletedByHandBeforeItsDeletion) {
    Publish();
    auto patcher = StartCheck();
    // The pause comes just before the deletion phase, which expects every downloaded file to still
    // exist.
    ASSERT_EQ(Drive(*patcher, {PatcherState::RemovingTemporaries}), PatcherState::RemovingTemporaries);
    fs::remove(DownloadFolder() / "Wyndle");
    EXPECT_EQ(Drive(*patcher), PatcherState::Failed);
    EXPECT_EQ(
        recorder.errors,
        (Strings{"The patch install file has already been deleted. Are you running two patchers at once?"}));
}

TEST_F(Install, VerifyCatchesAFileChangedUnderneath) {
    Publish();
    auto patcher = StartCheck();
    // A file is changed after installing but before verification. The verify step rereads the
    // installed files, so the change is caught.
    ASSERT_EQ(Drive(*patcher, {PatcherState::VerifyingInstall}), PatcherState::VerifyingInstall);
    WriteInstalled("a/b/c/deep.bin", "changed by someone else");
    EXPECT_EQ(Drive(*patcher), PatcherState::Failed);
    EXPECT_EQ(recorder.errors, (Strings{"A file we've just installed isn't what it should be."}));
}

TEST(InstallErrors, TextsByErrorNumber) {
    const struct {
        int number;
        std::string start;
    } cases[] = {
        {EIO, "I/O error. Is another copy of the game running? Close it if so."},
        {EACCES,
         "Unable to copy the file. You may not have permission to update the game files. Try logging"},
        {ENOSPC, "Your hard drive is full. Clear up some space and try the update again."},
        {ENOENT, "Boost error while installing: No such file or directory"},
    };
    for (const auto& c : cases) {
        const std::string text = InstallErrorText(std::error_code(c.number, std::generic_category()));
        // rfind(start, 0) == 0 is a prefix test. ENOENT has no special text and falls back to the
        // generic prefix followed by the system message.
        EXPECT_EQ(text.rfind(c.start, 0), 0u) << text;
    }
    // The EACCES text continues past the checked prefix with advice about the Read-Only box, which
    // is checked separately here.
    EXPECT_NE(InstallErrorText(std::error_code(EACCES, std::generic_category()))
                  .find(" To fix this, right click the game folder, select Properties, and uncheck the "
                        "Read-Only box."),
              std::string::npos);
}

}  // namespace
