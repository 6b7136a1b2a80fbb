// Trees made by the real updatetool program, checked the way the updater checks what it downloads.

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "library/updater/file_hash.h"
#include "library/updater/library_init.h"
#include "library/updater/patcher.h"
#include "library/updater/tests/patcher_test_access.h"
#include "tools/testsupport/test_support.h"
#include "tools/updatetool/update_tree.h"

// Passed to posix_spawn so that the tool inherits this process's environment, including variables
// set by the fixture.
extern char** environ;

namespace {

using namespace Orrelan::Patcher;
namespace fs = std::filesystem;

// The exit code stays -1 when the pipe or spawn fails or the child ends without a normal exit. The
// output holds stdout only, because stderr is not redirected.
struct RunResult {
    int exitCode = -1;
    std::string output;
};

// Runs updatetool from the test binary folder with the given arguments, collects everything it
// writes to stdout, and then waits for it to exit.
RunResult RunTool(const std::vector<std::string>& args) {
    const std::string program = (qvtest::BinDir() / "updatetool").string();
    // posix_spawn takes non-const char pointers. The strings behind them outlive the call, because
    // program and args stay alive until it returns.
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    // posix_spawn needs a null-terminated argument vector.
    argv.push_back(nullptr);
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        // A failed pipe returns the default result: exit code -1 and empty output.
        return {};
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's stdout becomes the write end of the pipe, and the child drops its copy of the
    // read end.
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must close its write end before reading. Otherwise read never sees end-of-file
    // while this process still holds a writer.
    close(pipeFds[1]);
    RunResult result;
    char buffer[4096];
    ssize_t got = 0;
    // The pipe is drained before waitpid, so a child that writes more than the pipe can hold never
    // blocks waiting for a reader. The loop ends on end-of-file (0) or an error (-1).
    while ((got = read(pipeFds[0], buffer, sizeof buffer)) > 0) {
        result.output.append(buffer, static_cast<std::size_t>(got));
    }
    close(pipeFds[0]);
    // Spawning failed, so there is no child to wait for and the exit code stays -1.
    if (spawned != 0) {
        return result;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A child killed by a signal reports -1, so it can never pass as a zero exit.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// Reads a .bz2 file from the server folder and decompresses it into a read-write binary stream.
// This is the form that CheckSignature and HashStream are given here.
std::stringstream Downloaded(const fs::path& compressed) {
    return std::stringstream(qvupdatetool::Decompress(qvupdatetool::ReadFile(compressed)),
                             std::ios::in | std::ios::out | std::ios::binary);
}

// Each test gets a three-file source tree: a top-level file, a name with a space, and an empty
// file two folders deep. That tree is signed and published through the real tool.
class SignedTree : public testing::Test {
  protected:
    void SetUp() override {
        qvupdatetool::WriteFile(source.path() / "Wyndle", "program bytes");
        qvupdatetool::WriteFile(source.path() / "docs" / "Read Me.txt", "read me\n");
        qvupdatetool::WriteFile(source.path() / "docs" / "deep" / "empty", "");
        qvupdatetool::WriteFile(work.path() / "changes.txt", "Version 2\n- better\n");

        // genkey writes the private key to the file and prints the public key text as its first
        // line of output.
        const RunResult generated = RunTool({"genkey", (work.path() / "key").string()});
        ASSERT_EQ(generated.exitCode, 0);
        // If no newline is printed, find returns npos and substr keeps the whole output.
        keyText = generated.output.substr(0, generated.output.find('\n'));
        ASSERT_EQ(keyText.size(), 128u);
        // The key file must be readable and writable by its owner only. Masking with perms::all
        // drops bits outside the permission set before comparing.
        EXPECT_EQ(fs::status(work.path() / "key").permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write);
        // pubkey, reading the file genkey wrote, must print the same key text, so the key
        // round-trips through the file.
        ASSERT_EQ(RunTool({"pubkey", (work.path() / "key").string()}).output, keyText + "\n");
        // Publishes into the server folder. The manifest and downloads go under the patch folder
        // p, and the patch URL is recorded in the installation file.
        ASSERT_EQ(RunTool({"tree", (work.path() / "key").string(), source.path().string(),
                           server.path().string(), "--change-log", (work.path() / "changes.txt").string(),
                           "--patch-url", "http://mirror.example.invalid/p", "--patch-folder", "p"})
                      .exitCode,
                  0);
    }

    // Verifies the installation file and the manifest it names; the record's hash on success.
    bool CheckTree(std::vector<std::string>& errors) {
        // Created per call, because one test calls CheckTree twice.
        LibraryGuard library;
        Patcher patcher;
        updatertest::Recorder recorder;
        recorder.Attach(patcher);
        patcher.SetPublicKey(keyText, 512);
        auto installation = Downloaded(server.path() / "Installation.xml.bz2");
        // A bad signature stops here with exactly one error. That lets the tamper test compare the
        // whole error list.
        if (!patcher.CheckSignature(installation)) {
            errors.push_back("Bad cryptographic signature.");
            return false;
        }
        InstallationRecord record;
        EXPECT_TRUE(ReadInstallation(installation, record));
        EXPECT_EQ(record.patchUrl, "http://mirror.example.invalid/p");
        // Instead of fetching over HTTP, the manifest bytes are handed over directly from the
        // server folder. The program and the server version hash are taken from the checked
        // record.
        PatcherTestAccess::SetProgram(patcher, "Tavrel", record.patchUrl);
        PatcherTestAccess::SetServerVersionHash(patcher, record.hash);
        PatcherTestAccess::SetData(patcher, qvupdatetool::Decompress(qvupdatetool::ReadFile(
                                                server.path() / "p" / "Installation Manifest.xml.bz2")));
        const bool accepted = patcher.ProcessManifest();
        // This assigns rather than appends, so whatever the caller's vector held is replaced.
        errors = recorder.errors;
        if (accepted) {
            // Only an accepted manifest replaces files. A refused one leaves the previous list in
            // place.
            files = PatcherTestAccess::ToCompare(patcher);
        }
        return accepted;
    }

    qvtest::TempDir source;
    qvtest::TempDir work;
    qvtest::TempDir server;
    qvtest::TempDir root;
    // Declared after root, so root's path exists when this member is initialised.
    qvtest::ScopedEnv rootSetting{"QVLIB_UPDATE_ROOT", root.path().string()};
    std::string keyText;
    Patcher::FileList files;
};

TEST_F(SignedTree, CheckAcceptsTheTreeAndEveryDownloadMatches) {
    std::vector<std::string> errors;
    ASSERT_TRUE(CheckTree(errors)) << (errors.empty() ? "" : errors[0]);

    std::vector<std::string> names;
    for (const FileRecord& record : files) {
        names.push_back(DisplayPath(record));
        // Every manifest entry has its compressed download at the URL the walk built.
        const std::string prefix = "http://mirror.example.invalid/p/Download/";
        // A match at position 0 means the URL starts with the prefix.
        ASSERT_EQ(record.url.rfind(prefix, 0), 0u) << record.url;
        fs::path download = server.path() / "p" / "Download";
        // Top-level entries have an empty directory and sit directly in Download.
        if (!record.directory.empty()) {
            download /= record.directory;
        }
        download /= record.name + ".bz2";
        auto content = Downloaded(download);
        std::string hash;
        // The hash of the decompressed download must equal the manifest's hash for that entry.
        ASSERT_TRUE(HashStream(content, hash));
        EXPECT_EQ(hash, record.hash) << record.name;
    }
    // The list is compared in order, so it also fixes the order of the entries: the deeper docs
    // file first and the top-level file last.
    EXPECT_EQ(names, (std::vector<std::string>{"docs/deep/empty", "docs/Read Me.txt", "Wyndle"}));
    // The change log is published compressed under the patch folder, with its bytes unchanged.
    EXPECT_EQ(qvupdatetool::Decompress(qvupdatetool::ReadFile(server.path() / "p" / "Change Log.txt.bz2")),
              "Version 2\n- better\n");
}

TEST_F(SignedTree, CheckRefusesATamperedTree) {
    const fs::path installationFile = server.path() / "Installation.xml.bz2";
    const std::string original = qvupdatetool::Decompress(qvupdatetool::ReadFile(installationFile));
    std::vector<std::string> errors;

    // Another version hash in the signed part.
    std::string tampered = original;
    const auto at = tampered.find("Hash=\"") + 6;
    // Flipping the character between 'a' and 'b' always changes it, whatever it was before.
    tampered[at] = tampered[at] == 'a' ? 'b' : 'a';
    qvupdatetool::WriteFile(installationFile, qvupdatetool::Compress(tampered));
    EXPECT_FALSE(CheckTree(errors));
    EXPECT_EQ(errors, std::vector<std::string>{"Bad cryptographic signature."});

    // A changed manifest under the genuine installation file.
    qvupdatetool::WriteFile(installationFile, qvupdatetool::Compress(original));
    const fs::path manifestFile = server.path() / "p" / "Installation Manifest.xml.bz2";
    std::string manifest = qvupdatetool::Decompress(qvupdatetool::ReadFile(manifestFile));
    // The first occurrence is replaced by a name of the same length.
    manifest.replace(manifest.find("Wyndle"), 6, "Wyndlf");
    qvupdatetool::WriteFile(manifestFile, qvupdatetool::Compress(manifest));
    errors.clear();
    EXPECT_FALSE(CheckTree(errors));
    EXPECT_EQ(errors, std::vector<std::string>{"Bad patch data."});
}

// Every call must exit non-zero. The cases are: no arguments, genkey without a path, an unknown
// command, a malformed key file, a missing key file, and tree with an unknown option.
TEST(UpdateTool, RefusesBadUsage) {
    qvtest::TempDir dir;
    qvupdatetool::WriteFile(dir.path() / "bad key", "modulus=00\n");
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"genkey"},
        {"unknown", "x"},
        {"pubkey", (dir.path() / "bad key").string()},
        {"pubkey", (dir.path() / "missing").string()},
        {"tree", (dir.path() / "bad key").string(), dir.path().string(), (dir.path() / "out").string(),
         "--x"},
    };
    for (const auto& args : cases) {
        // The first argument labels a failing case; the empty case prints nothing.
        EXPECT_NE(RunTool(args).exitCode, 0) << (args.empty() ? "" : args[0]);
    }
}

}  // namespace
