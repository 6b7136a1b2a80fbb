#pragma once

// A source folder of new files, the signed server tree made from it by the signing tool, a local
// HTTP server that serves the tree, and the installation root the updater works on.

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>

#include "library/updater/library_init.h"
#include "library/updater/patcher.h"
#include "library/updater/tests/http_test_server.h"
#include "library/updater/tests/patcher_test_access.h"
#include "tools/testsupport/test_support.h"
#include "tools/updatetool/update_signing.h"
#include "tools/updatetool/update_tree.h"

namespace updatertest {

// One key for the whole test program: generating keys is cheap but not free.
const qvupdatetool::SigningKey& TestKey();

constexpr const char* kBasePath = "/QVUpdate/Tavrel";

// Tree options built field by field.
inline qvupdatetool::TreeOptions ChangeLogOption(std::string text) {
    qvupdatetool::TreeOptions options;
    options.changeLog = std::move(text);
    return options;
}
inline qvupdatetool::TreeOptions ProgramCodeOption(std::string code) {
    qvupdatetool::TreeOptions options;
    options.programCode = std::move(code);
    return options;
}
inline qvupdatetool::TreeOptions PatchUrlOption(std::string url, std::filesystem::path folder) {
    qvupdatetool::TreeOptions options;
    options.patchUrl = std::move(url);
    options.patchFolder = std::move(folder);
    return options;
}

class UpdateFixture : public testing::Test {
  protected:
    UpdateFixture();

    // The server folder that the base URL names.
    std::filesystem::path TreeFolder() const;
    std::string BaseUrl() const { return server->Url(kBasePath); }

    void WriteSource(const std::filesystem::path& relative, const std::string& bytes);
    void WriteInstalled(const std::filesystem::path& relative, const std::string& bytes);
    std::string ReadInstalled(const std::filesystem::path& relative) const;
    std::filesystem::path DownloadFolder() const;

    // Builds the tree for the source folder.
    void Publish(const qvupdatetool::TreeOptions& options = {});
    void Publish(const qvupdatetool::SigningKey& key, const qvupdatetool::TreeOptions& options);
    // The manifest the tree offers, decompressed, and its version hash.
    std::string ManifestHash(const std::filesystem::path& patchFolder = {}) const;
    // The version the local installation file records.
    void SetLocalVersion(const std::string& hash);
    std::string LocalVersion() const;

    // A Patcher with the test key, the recorder attached, started on the URL (the base URL when empty).
    std::unique_ptr<Orrelan::Patcher::Patcher> StartCheck(const std::string& url = "");

    // Calls Process until the Patcher entered one of the stop states during a step, or reached 10 or 11.
    Orrelan::Patcher::PatcherState Drive(Orrelan::Patcher::Patcher& patcher,
                                         std::initializer_list<Orrelan::Patcher::PatcherState> stopAt = {});

    // How often the server was asked for the path below the base path.
    long Requests(const std::string& below) const;

    // Decoded request paths below the base path ("Installation.xml.bz2", "Download/a/b.bz2").
    std::vector<std::string> RequestsBelowBase() const;

    qvtest::TempDir source;
    qvtest::TempDir serverFolder;
    qvtest::TempDir root;
    qvtest::ScopedEnv rootSetting{"QVLIB_UPDATE_ROOT", root.path().string()};
    qvtest::ScopedEnv osSetting{"QV_OS_VERSION", "nt-6.0"};
    std::unique_ptr<HttpTestServer> server;
    Orrelan::Patcher::LibraryGuard library;
    Recorder recorder;
};

}  // namespace updatertest
