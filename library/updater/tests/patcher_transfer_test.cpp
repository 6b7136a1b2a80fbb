// The check against a real HTTP server on 127.0.0.1 serving trees made by the signing tool.

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "library/updater/tests/update_fixture.h"

namespace {

using namespace Orrelan::Patcher;
using namespace updatertest;
using Strings = std::vector<std::string>;
using States = std::vector<PatcherState>;
namespace fs = std::filesystem;

// Every test here starts from the same two source files, one of them in a subfolder, which Publish
// turns into the signed tree the server hands out.
class Check : public UpdateFixture {
  protected:
    Check() {
        WriteSource("Wyndle", "program version 2");
        WriteSource("data/settings.ini", "[x]\n");
    }
};

// A local version equal to the manifest hash ends the check after the installation file alone,
// going from CheckingVersion straight to Finished and leaving the change log empty.
TEST_F(Check, UpToDateTakesOneRequest) {
    Publish();
    SetLocalVersion(ManifestHash());
    auto patcher = StartCheck();
    EXPECT_EQ(Drive(*patcher), PatcherState::Finished);
    EXPECT_EQ(recorder.states, (States{PatcherState::CheckingVersion, PatcherState::Finished}));
    EXPECT_TRUE(recorder.errors.empty());

    const auto requests = server->Requests();
    ASSERT_EQ(requests.size(), 1u);
    // The raw request target shows the dots of the file name percent-encoded.
    EXPECT_EQ(requests[0].target, "/QVUpdate/Tavrel/Installation%2Exml%2Ebz2");
    EXPECT_EQ(requests[0].userAgent, "Orrelan Patcher 1.0");
    EXPECT_EQ(patcher->GetChangeLog(), "");
}

// An older local version makes the check fetch the manifest and then the change log, in that
// order, before comparing files.
TEST_F(Check, AChangeFetchesManifestAndChangeLog) {
    Publish(ChangeLogOption("Version 2\r\n\r\n- faster\n"));
    SetLocalVersion("an older version");
    auto patcher = StartCheck();
    EXPECT_EQ(Drive(*patcher, {PatcherState::ComparingFiles}), PatcherState::ComparingFiles);
    EXPECT_EQ(recorder.states, (States{PatcherState::CheckingVersion, PatcherState::FetchingManifest,
                                       PatcherState::FetchingChangeLog, PatcherState::ComparingFiles}));
    // The change log comes back unchanged, carriage returns included.
    EXPECT_EQ(patcher->GetChangeLog(), "Version 2\r\n\r\n- faster\n");

    Strings targets;
    for (const auto& request : server->Requests()) {
        targets.push_back(request.target);
        EXPECT_EQ(request.userAgent, "Orrelan Patcher 1.0");
    }
    EXPECT_EQ(targets, (Strings{"/QVUpdate/Tavrel/Installation%2Exml%2Ebz2",
                                "/QVUpdate/Tavrel/Installation%20Manifest%2Exml%2Ebz2",
                                "/QVUpdate/Tavrel/Change%20Log%2Etxt%2Ebz2"}));

    // Driving again from the comparison reaches Downloading without reporting any error.
    EXPECT_EQ(Drive(*patcher, {PatcherState::Downloading}), PatcherState::Downloading);
    EXPECT_TRUE(recorder.errors.empty());
}

// With a patch URL published, only the installation file still comes from the base URL. The
// manifest, the change log and each file under Download are requested from the mirror path, with
// data/settings.ini before Wyndle.
TEST_F(Check, PatchUrlMovesEverythingAfterTheInstallationFile) {
    Publish(PatchUrlOption(server->Url("/mirror/p/"), "../../mirror/p"));
    auto patcher = StartCheck();
    EXPECT_EQ(Drive(*patcher, {PatcherState::Installing}), PatcherState::Installing);
    EXPECT_TRUE(recorder.errors.empty());
    // RequestPaths reports decoded paths, unlike the encoded targets compared in the tests above.
    EXPECT_EQ(server->RequestPaths(),
              (Strings{"/QVUpdate/Tavrel/Installation.xml.bz2", "/mirror/p/Installation Manifest.xml.bz2",
                       "/mirror/p/Change Log.txt.bz2", "/mirror/p/Download/data/settings.ini.bz2",
                       "/mirror/p/Download/Wyndle.bz2"}));
}

// Each case damages or replaces the published tree, then expects Failed with exactly the listed
// errors in the listed order.
TEST_F(Check, RefusedTrees) {
    const fs::path installation = TreeFolder() / "Installation.xml.bz2";
    const fs::path manifest = TreeFolder() / "Installation Manifest.xml.bz2";
    // Decompresses a served file, edits the plain bytes and compresses them again, so the bzip2
    // layer stays valid and only the signed content changes.
    auto rewrite = [](const fs::path& file, const std::function<void(std::string&)>& change) {
        std::string bytes = qvupdatetool::Decompress(qvupdatetool::ReadFile(file));
        change(bytes);
        qvupdatetool::WriteFile(file, qvupdatetool::Compress(bytes));
    };
    const struct {
        const char* what;
        std::function<void()> prepare;
        Strings errors;
    } cases[] = {
        {"tampered installation file",
         [&] {
             Publish();
             // Flips the low bit of the first character after the first Hash=" in the file.
             rewrite(installation, [](std::string& b) { b[b.find("Hash=\"") + 6] ^= 1; });
         },
         {"Bad cryptographic signature."}},
        {"signed by another key",
         [&] { Publish(qvupdatetool::GenerateKey(), {}); },
         {"Bad cryptographic signature."}},
        {"installation file beyond its limit",
         [&] {
             Publish();
             // 70000 leading spaces push the file past the 65536-byte limit. After the signature
             // error, libcurl reports error 23, its write error, which shows that the receiver
             // refused data.
             rewrite(installation, [](std::string& b) { b.insert(0, 70000, ' '); });
         },
         {"Bad cryptographic signature.", "cURL error 23."}},
        {"changed manifest",
         [&] {
             Publish();
             // Renaming one file inside the manifest leaves the installation file's signature
             // intact, yet the manifest check fails as bad patch data.
             rewrite(manifest, [](std::string& b) { b.replace(b.find("Wyndle"), 6, "Wyndlf"); });
         },
         {"Bad patch data."}},
        {"wrong program code", [&] { Publish(ProgramCodeOption("Lumet")); }, {"Bad program code."}},
        {"manifest missing",
         [&] {
             Publish();
             // Only the manifest is removed, so the check gets past the installation file before
             // failing.
             fs::remove(manifest);
         },
         {"File not found."}},
    };
    for (const auto& c : cases) {
        c.prepare();
        auto patcher = StartCheck();
        EXPECT_EQ(Drive(*patcher), PatcherState::Failed) << c.what;
        EXPECT_EQ(recorder.errors, c.errors) << c.what;
        EXPECT_EQ(recorder.states.back(), PatcherState::Failed) << c.what;
    }
}

// Each route gives one kind of failure. The patcher asks for Installation.xml.bz2 inside each
// case's URL.
TEST_F(Check, ServerAndConnectionErrors) {
    Publish();
    const std::string signedInstallation = qvupdatetool::ReadFile(TreeFolder() / "Installation.xml.bz2");
    server->SetRoute("/not-found-page/Installation.xml.bz2", {404, "<html>no such file</html>", {}});
    // The redirect is not followed: the 302 itself is reported, even though its Location leads to
    // a valid tree.
    server->SetRoute("/moved/Installation.xml.bz2", {302, "", {{"Location", server->Url(kBasePath)}}});
    server->SetRoute("/broken/Installation.xml.bz2", {500, "", {}});
    // A correctly signed file followed by extra bytes after the end of its bzip2 stream.
    server->SetRoute("/trailing/Installation.xml.bz2", {200, signedInstallation + "trailing", {}});
    // Uncompressed XML, which the decompressor refuses.
    server->SetRoute("/plain/Installation.xml.bz2", {200, "<Installation/>", {}});
    const std::string closed = "http://127.0.0.1:" + std::to_string(HttpTestServer::ClosedPort());

    const struct {
        std::string url;
        Strings errors;
    } cases[] = {
        {server->Url("/empty"), {"File not found."}},
        {server->Url("/not-found-page"), {"Patch files aren't properly compressed.", "cURL error 23."}},
        {server->Url("/moved"), {"HTTP error 302."}},
        {server->Url("/broken"), {"HTTP error 500."}},
        {server->Url("/trailing"), {"BZip2 stream had more data than it should have.", "cURL error 23."}},
        {server->Url("/plain"), {"Patch files aren't properly compressed.", "cURL error 23."}},
        {closed, {"Couldn't connect to the patch server. It may be temporarily offline."}},
        // Only http and https are spoken.
        {"file://" + TreeFolder().string(), {"cURL error 1."}},
        {"ftp://127.0.0.1:" + std::to_string(server->Port()), {"cURL error 1."}},
    };
    for (const auto& c : cases) {
        auto patcher = StartCheck(c.url);
        EXPECT_EQ(Drive(*patcher), PatcherState::Failed) << c.url;
        EXPECT_EQ(recorder.errors, c.errors) << c.url;
    }
    // Six of the nine cases reach this server. The closed port never connects, and libcurl refuses
    // the file and ftp schemes with error 1 before sending anything.
    EXPECT_EQ(server->Requests().size(), 6u) << "nothing else reached the server";
}

// Built by hand instead of through StartCheck so that short transfer timeouts can be set. A route
// that never answers then ends in libcurl's timeout, error 28.
TEST_F(Check, StalledServerTimesOut) {
    server->SetStall("/stalled/Installation.xml.bz2");
    auto patcher = std::make_unique<Patcher>();
    patcher->SetTransferTimeouts(std::chrono::seconds(10), std::chrono::seconds(1));
    patcher->SetPublicKey(qvupdatetool::PublicKeyText(TestKey()), 512);
    recorder.Attach(*patcher);
    patcher->Start("Tavrel", server->Url("/stalled"));
    EXPECT_EQ(Drive(*patcher), PatcherState::Failed);
    EXPECT_EQ(recorder.errors, (Strings{"cURL error 28."}));
}

// An exception thrown from a callback while data arrives comes out of Drive with its own message,
// and no request follows the first.
TEST_F(Check, AFailureWhileDataArrivesIsRaisedOnceLibcurlHasReturned) {
    Publish();
    SetLocalVersion("an older version");
    auto patcher = StartCheck();
    // Replaces the recorder's file-change callback and throws at the first progress report that
    // has received bytes.
    patcher->SetFileChangeCallback(
        [](Patcher&, void*, const FileProgress& progress) {
            if (progress.bytesReceived > 0) {
                throw std::runtime_error("no room for the progress");
            }
        },
        nullptr);
    try {
        Drive(*patcher);
        ADD_FAILURE() << "the failure was lost";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "no room for the progress");
    }
    EXPECT_EQ(server->Requests().size(), 1u);
}

TEST_F(Check, DecompressionBlockByBlock) {
    // The receiver is fed directly so that block boundaries are exact.
    const std::string compressed = qvupdatetool::Compress("<Installation/>");
    // Two cases succeed: one whole block, and the same stream split after 10 bytes, where the last
    // call accepts the remaining size - 10 bytes. An extra byte in the stream's own block is
    // refused together with that block (0 accepted). An extra byte in a later block fails
    // decompression instead. A bzip2 header followed by no valid stream is refused as not
    // compressed.
    const struct {
        Strings blocks;
        Strings errors;
        std::size_t lastAccepted;
    } cases[] = {
        {{compressed}, {}, compressed.size()},
        {{compressed.substr(0, 10), compressed.substr(10)}, {}, compressed.size() - 10},
        {{compressed + "x"}, {"BZip2 stream had more data than it should have."}, 0},
        {{compressed, "x"}, {"BZip2 decompression failed."}, 0},
        {{"BZh9 not really"}, {"Patch files aren't properly compressed."}, 0},
    };
    for (const auto& c : cases) {
        auto patcher = StartCheck();
        std::size_t accepted = 0;
        for (const std::string& block : c.blocks) {
            accepted = PatcherTestAccess::Feed(*patcher, block);
        }
        EXPECT_EQ(accepted, c.lastAccepted) << c.blocks.size() << " blocks";
        EXPECT_EQ(recorder.errors, c.errors);
        if (c.errors.empty()) {
            // 15 is the length of "<Installation/>", the decompressed output, while bytesReceived
            // counts the compressed bytes that arrived.
            EXPECT_EQ(PatcherTestAccess::Progress(*patcher).bytesWritten, 15u);
            EXPECT_EQ(PatcherTestAccess::Progress(*patcher).bytesReceived, compressed.size());
        }
    }
}

// A second Start on a Patcher that has already started throws logic_error instead of restarting.
TEST_F(Check, StartOnlyOnce) {
    auto patcher = StartCheck();
    try {
        patcher->Start("Tavrel", BaseUrl());
        ADD_FAILURE() << "started twice";
    } catch (const std::logic_error& error) {
        EXPECT_STREQ(error.what(), "Patcher already started.");
    }
}

}  // namespace
