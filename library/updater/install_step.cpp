// The install phases, one file per step: compare the installed files with the manifest, download
// the changed ones, copy them into place, verify them, delete the downloads, record the version.

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "library/updater/file_hash.h"
#include "library/updater/patcher.h"

namespace Orrelan::Patcher {
namespace {

namespace fs = std::filesystem;

// A new, empty file beside target that no other file uses, so that nothing in the folder is
// overwritten while the new copy is written.
fs::path MakeTemporaryBeside(const fs::path& target, std::error_code& error) {
    // For target game/bin/run the pattern is game/bin/.run.update-XXXXXX; mkstemp creates the file
    // and rewrites the six X's in place, so pattern then holds its real name.
    std::string pattern =
        (target.parent_path() / ("." + target.filename().string() + ".update-XXXXXX")).string();
    const int fd = mkstemp(pattern.data());
    if (fd < 0) {
        error.assign(errno, std::generic_category());
        return {};
    }
    // Only the name is kept: copy_file reopens the file by path, and overwrite_existing is needed
    // because the file already exists.
    close(fd);
    return pattern;
}

// Copies source over target without ever leaving target missing or half-written: the copy goes to a
// temporary file in the same folder, which then replaces target in one rename. A replaced file keeps
// its permissions, so an updated program stays runnable.
void ReplaceFile(const fs::path& source, const fs::path& target, std::error_code& error) {
    const fs::path temporary = MakeTemporaryBeside(target, error);
    if (error) {
        return;
    }
    fs::copy_file(source, temporary, fs::copy_options::overwrite_existing, error);
    if (!error) {
        std::error_code ignored;
        const fs::file_status old = fs::status(target, ignored);
        // Permissions are copied only from an existing regular file. A new target keeps the
        // temporary's mode, and a failed status lookup is not treated as an error.
        if (!ignored && fs::is_regular_file(old)) {
            fs::permissions(temporary, old.permissions(), ignored);
        }
        // A rename within one folder swaps the file in at once, so a reader sees either the old
        // target or the whole new one.
        fs::rename(temporary, target, error);
    }
    // Any failure after the temporary was created removes it, so no .update- files are left beside
    // the target.
    if (error) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
    }
}

}  // namespace

// Maps EIO, EACCES and ENOSPC to advice for the user; any other code falls back to the error's own
// message.
std::string InstallErrorText(const std::error_code& error) {
    switch (error.value()) {
        case EIO:
            return "I/O error. Is another copy of the game running? Close it if so.";
        case EACCES:
            return "Unable to copy the file. You may not have permission to update the game files."
                   " Try logging onto the account you used for installation."
                   " Alternatively if you have another copy of the game running, exit that and try the "
                   "update again."
                   " If neither of these options work, it's possible the current verson's files are read "
                   "only."
                   " This often happens if you are either playing for CD, or just copied the files over from "
                   "one."
                   " To fix this, right click the game folder, select Properties, and uncheck the Read-Only "
                   "box.";
        case ENOSPC:
            return "Your hard drive is full. Clear up some space and try the update again.";
        default:
            return "Boost error while installing: " + error.message();
    }
}

std::filesystem::path Patcher::InstalledPath(const FileRecord& record) const {
    return root / record.directory / record.name;
}

// Downloads mirror the installed layout under root/Software Updates/Download, so one record's
// directory and name locate both copies.
std::filesystem::path Patcher::DownloadPath(const FileRecord& record) const {
    return root / "Software Updates" / "Download" / record.directory / record.name;
}

// Each call does at most one file's work for the current phase. The phases run in the order
// ComparingFiles, Downloading, Installing, VerifyingInstall, RemovingTemporaries, WritingVersion,
// and each phase hands its finished records to the next phase's queue.
void Patcher::InstallStep() {
    switch (state) {
        case PatcherState::ComparingFiles:
            CompareStep();
            break;
        case PatcherState::Downloading:
            DownloadStep();
            break;
        case PatcherState::Installing:
            CopyStep();
            break;
        case PatcherState::VerifyingInstall:
            VerifyStep();
            break;
        case PatcherState::RemovingTemporaries:
            DeleteStep();
            break;
        case PatcherState::WritingVersion:
            WriteVersionStep();
            break;
        default:
            break;  // a transfer phase, or the end
    }
}

// A record whose installed copy is missing or differs moves to toFetch, and matching files drop
// out. When the installed file cannot be read, the record is not popped.
void Patcher::CompareStep() {
    if (toCompare.empty()) {
        SetState(PatcherState::Downloading);
        return;
    }
    const FileRecord& record = toCompare.front();
    FireFileChange(DisplayPath(record));
    bool match = false;
    if (!HashFileMatches(InstalledPath(record), record.hash, match)) {
        ReportError("Unable to compute an old file's hash.");
        return;
    }
    if (!match) {
        toFetch.push_back(record);
    }
    toCompare.pop_front();
    // The state switches as soon as the queue empties, so no extra call is needed just to find it
    // empty.
    if (toCompare.empty()) {
        SetState(PatcherState::Downloading);
    }
}

void Patcher::DownloadStep() {
    if (toFetch.empty()) {
        dataStream.reset();
        SetState(PatcherState::Installing);
        return;
    }
    FileRecord& record = toFetch.front();
    const fs::path download = DownloadPath(record);
    bool match = false;
    // A complete download that already matches the manifest is kept and not fetched again. This
    // check is also how a finished transfer is recognised on the following step.
    if (!HashFileMatches(download, record.hash, match)) {
        ReportError("Unable to compute a new file's hash.");
        return;
    }
    if (match) {
        toInstall.push_back(record);
        toFetch.pop_front();
        if (toFetch.empty()) {
            dataStream.reset();
            SetState(PatcherState::Installing);
        }
        return;
    }
    // tries counts the hash mismatches seen for this record. The first mismatch (tries 0 to 1)
    // starts a transfer; a mismatch after that download (tries 1 to 2) ends the update with an
    // error.
    if (++record.tries >= 2) {
        ReportError(record.name + " doesn't match the patch description.");
        return;
    }
    std::error_code error;
    // The download folder may not exist yet, for example root/Software Updates/Download/data for
    // directory data.
    fs::create_directories(download.parent_path(), error);
    if (error) {
        ReportError("Boost error while updating: " + error.message());
        return;
    }
    // The transfer's completion closes the file; the next step checks this record again.
    StartTransfer(record.url, userPassword, download, DisplayPath(record));
}

void Patcher::CopyStep() {
    if (toInstall.empty()) {
        SetState(PatcherState::VerifyingInstall);
        return;
    }
    const FileRecord& record = toInstall.front();
    FireFileChange(DisplayPath(record));
    const fs::path installed = InstalledPath(record);
    std::error_code error;
    fs::create_directories(installed.parent_path(), error);
    if (error) {
        ReportError("Boost error while adding directories: " + error.message());
        return;
    }
    // The download is copied, not moved, so it stays in place until DeleteStep removes it after
    // verification.
    ReplaceFile(DownloadPath(record), installed, error);
    if (error) {
        ReportError(InstallErrorText(error));
        return;
    }
    toVerify.push_back(record);
    toInstall.pop_front();
    if (toInstall.empty()) {
        SetState(PatcherState::VerifyingInstall);
    }
}

// Rehashes the installed copy written by CopyStep, so a copy that does not match is caught before
// the downloads are deleted.
void Patcher::VerifyStep() {
    if (toVerify.empty()) {
        SetState(PatcherState::RemovingTemporaries);
        return;
    }
    const FileRecord& record = toVerify.front();
    FireFileChange(DisplayPath(record));
    bool match = false;
    if (!HashFileMatches(InstalledPath(record), record.hash, match)) {
        ReportError("Unable to check a new file's hash.");
        return;
    }
    if (!match) {
        ReportError("A file we've just installed isn't what it should be.");
        return;
    }
    toDelete.push_back(record);
    toVerify.pop_front();
    if (toVerify.empty()) {
        SetState(PatcherState::RemovingTemporaries);
    }
}

void Patcher::DeleteStep() {
    if (toDelete.empty()) {
        SetState(PatcherState::WritingVersion);
        return;
    }
    const FileRecord& record = toDelete.front();
    FireFileChange(DisplayPath(record));
    std::error_code error;
    // With an error_code, fs::remove returns false without setting an error when the file is
    // already gone. That case is reported separately from a failed deletion.
    const bool removed = fs::remove(DownloadPath(record), error);
    if (error) {
        ReportError("Unable to delete a temporary file used for patch installation.");
        return;
    }
    if (!removed) {
        ReportError("The patch install file has already been deleted. Are you running two patchers at once?");
        return;
    }
    toDelete.pop_front();
    if (toDelete.empty()) {
        SetState(PatcherState::WritingVersion);
    }
}

// Runs in a single call. Only versioningHash reaches SaveLocalInstallation, and Finished is set
// only when saving succeeds.
void Patcher::WriteVersionStep() {
    FireFileChange("");
    InstallationRecord record = LoadLocalInstallation();
    record.hash = versioningHash;
    if (SaveLocalInstallation(record.hash)) {
        SetState(PatcherState::Finished);
    } else {
        ReportError("Unable to update the installation's version number.");
    }
}

}  // namespace Orrelan::Patcher
