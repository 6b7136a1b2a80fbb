/*
 * Builds the environment for updater tests. Per-test temporary folders hold the source, the server
 * tree and the installation root, and the root is exposed through QVLIB_UPDATE_ROOT. An HTTP
 * server serves the server folder. Publish signs the source into TreeFolder with one key shared by
 * the whole program. StartCheck and Drive then run a Patcher against it, and Requests counts what
 * the server was asked for.
 */
#include "library/updater/tests/update_fixture.h"

#include <algorithm>
#include <chrono>
#include <fstream>

#include "library/updater/installation_file.h"

namespace updatertest {

namespace fs = std::filesystem;
using Orrelan::Patcher::Patcher;
using Orrelan::Patcher::PatcherState;

// Generated on the first call and reused by every test afterwards. C++ runs the static
// initialisation only once, even across threads.
const qvupdatetool::SigningKey& TestKey() {
    static const qvupdatetool::SigningKey key = qvupdatetool::GenerateKey();
    return key;
}

// serverFolder is declared before server, so it exists when the server is built. The tree folder
// is created here, so BaseUrl names an existing folder before anything is published.
UpdateFixture::UpdateFixture() : server(std::make_unique<HttpTestServer>(serverFolder.path())) {
    fs::create_directories(TreeFolder());
}

fs::path UpdateFixture::TreeFolder() const {
    // The same path as kBasePath, so request paths map onto this folder.
    return serverFolder.path() / "QVUpdate" / "Tavrel";
}

void UpdateFixture::WriteSource(const fs::path& relative, const std::string& bytes) {
    qvupdatetool::WriteFile(source.path() / relative, bytes);
}

void UpdateFixture::WriteInstalled(const fs::path& relative, const std::string& bytes) {
    qvupdatetool::WriteFile(root.path() / relative, bytes);
}

std::string UpdateFixture::ReadInstalled(const fs::path& relative) const {
    return qvupdatetool::ReadFile(root.path() / relative);
}

fs::path UpdateFixture::DownloadFolder() const {
    return root.path() / "Software Updates" / "Download";
}

void UpdateFixture::Publish(const qvupdatetool::TreeOptions& options) {
    Publish(TestKey(), options);
}

void UpdateFixture::Publish(const qvupdatetool::SigningKey& key, const qvupdatetool::TreeOptions& options) {
    qvupdatetool::BuildTree(key, source.path(), TreeFolder(), options);
}

// The version hash is the SHA-512 hex of the decompressed manifest. Writing it with
// SetLocalVersion makes the export tests report no update.
std::string UpdateFixture::ManifestHash(const fs::path& patchFolder) const {
    return qvupdatetool::Sha512Hex(qvupdatetool::Decompress(
        qvupdatetool::ReadFile(TreeFolder() / patchFolder / "Installation Manifest.xml.bz2")));
}

void UpdateFixture::SetLocalVersion(const std::string& hash) {
    // A minimal installation file that holds only the version hash.
    qvupdatetool::WriteFile(root.path() / "Software Updates" / "Installation.xml",
                            "<Installation><Version Hash='" + hash + "'/></Installation>");
}

std::string UpdateFixture::LocalVersion() const {
    std::ifstream file(root.path() / "Software Updates" / "Installation.xml", std::ios::binary);
    Orrelan::Patcher::InstallationRecord record;
    // The read's result is ignored, so a missing or unreadable file returns whatever hash the
    // default record holds.
    Orrelan::Patcher::ReadInstallation(file, record);
    return record.hash;
}

std::unique_ptr<Patcher> UpdateFixture::StartCheck(const std::string& url) {
    auto patcher = std::make_unique<Patcher>();
    patcher->SetPublicKey(qvupdatetool::PublicKeyText(TestKey()), 512);
    // Resetting the recorder keeps states and errors from an earlier check out of Drive and out of
    // the test's checks.
    recorder = Recorder{};
    recorder.Attach(*patcher);
    patcher->Start("Tavrel", url.empty() ? BaseUrl() : url);
    return patcher;
}

PatcherState UpdateFixture::Drive(Patcher& patcher, std::initializer_list<PatcherState> stopAt) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (patcher.GetState() != PatcherState::Finished && patcher.GetState() != PatcherState::Failed) {
        // After 60 seconds the test fails and the current state is returned, instead of the loop
        // running forever.
        if (std::chrono::steady_clock::now() > deadline) {
            ADD_FAILURE() << "the check did not end; state " << static_cast<int>(patcher.GetState());
            break;
        }
        // Only states recorded during this step are compared against the stop list.
        const std::size_t seen = recorder.states.size();
        bool moreWork = false;
        bool changed = false;
        patcher.Process(moreWork, changed, 1, 0);
        for (std::size_t i = seen; i < recorder.states.size(); ++i) {
            for (const PatcherState stop : stopAt) {
                if (recorder.states[i] == stop) {
                    // Returns on the first matching state. The state returned is the current one,
                    // which may already be past the stop state.
                    return patcher.GetState();
                }
            }
        }
    }
    return patcher.GetState();
}

long UpdateFixture::Requests(const std::string& below) const {
    const auto paths = server->RequestPaths();
    // Counts exact matches of the base path plus the relative path.
    return std::count(paths.begin(), paths.end(), std::string(kBasePath) + "/" + below);
}

std::vector<std::string> UpdateFixture::RequestsBelowBase() const {
    std::vector<std::string> paths;
    const std::string prefix = std::string(kBasePath) + "/";
    for (const std::string& path : server->RequestPaths()) {
        // Paths that start with the base prefix lose it; any other path is kept whole.
        paths.push_back(path.rfind(prefix, 0) == 0 ? path.substr(prefix.size()) : path);
    }
    return paths;
}

}  // namespace updatertest
