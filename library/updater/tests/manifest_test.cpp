/*
 * Tests the patcher's manifest step without a server: which names IsBadName refuses, how a
 * depth-first walk turns a manifest into FileRecords with download URLs, how AppendUrl escapes,
 * which documents or entries fail the step, and how Restrict elements are judged against the
 * system classes. The fixture points a Patcher at a fixed base URL. Process stores a document
 * together with the SHA-512 hex of that same document as the server's version hash, so only the
 * document's contents decide the outcome unless a test sets a different hash itself.
 */
#include <gtest/gtest.h>
#include <tinyxml.h>

#include <string>
#include <vector>

#include "library/updater/library_init.h"
#include "library/updater/manifest_names.h"
#include "library/updater/patcher.h"
#include "library/updater/tests/patcher_test_access.h"
#include "tools/testsupport/test_support.h"
#include "tools/updatetool/update_signing.h"

namespace {

using namespace Orrelan::Patcher;

// Uses the reserved .invalid domain. Nothing is fetched here, so the base only shapes the
// generated URLs.
const std::string kBase = "http://updates.example.invalid/QVUpdate/Tavrel";
// 128 characters is the length of a SHA-512 hex digest. The walk copies it into each record
// unchecked.
const std::string kHash(128, 'a');

// Refused names are empty names, names that are only dots or contain "..", names with leading or
// trailing whitespace or control characters, and names with separators, a colon or wildcards. A
// single leading dot and punctuation such as "-_~" are allowed.
TEST(ManifestNames, BadNames) {
    const struct {
        std::string name;
        bool bad;
    } cases[] = {
        {"Wyndle", false}, {"wyndle", false},  {"Read Me.txt", false},
        {"a.b.c", false},  {".hidden", false}, {"-x_y~z", false},
        {"", true},        {".", true},        {"..", true},
        {"a..b", true},    {"...", true},      {" lead", true},
        {"trail ", true},  {"tab\t", true},    {"\nline", true},
        {"\vvt", true},    {"a/b", true},      {"a\\b", true},
        {"c:", true},      {"star*", true},    {"what?", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsBadName(c.name), c.bad) << '"' << c.name << '"';
    }
}

class Manifest : public testing::Test {
  protected:
    Manifest() {
        // The program code and base must be set before processing, since the manifest's
        // ProgramCode and every download URL depend on them.
        PatcherTestAccess::SetProgram(patcher, "Tavrel", kBase);
        recorder.Attach(patcher);
    }

    // Runs the manifest step on the document, as signed by a matching installation file.
    bool Process(const std::string& manifest) {
        PatcherTestAccess::SetData(patcher, manifest);
        PatcherTestAccess::SetServerVersionHash(patcher, qvupdatetool::Sha512Hex(manifest));
        return patcher.ProcessManifest();
    }

    std::vector<std::string> Entries() const {
        std::vector<std::string> entries;
        for (const FileRecord& record : PatcherTestAccess::ToCompare(patcher)) {
            entries.push_back(record.directory + "|" + record.name + "|" + record.url + "|" + record.chmod);
        }
        return entries;
    }

    qvtest::TempDir root;
    qvtest::ScopedEnv rootSetting{"QVLIB_UPDATE_ROOT", root.path().string()};
    qvtest::ScopedEnv os{"QV_OS_VERSION", "nt-6.0"};
    LibraryGuard library;
    Patcher patcher;
    updatertest::Recorder recorder;
};

TEST_F(Manifest, WalkOrderAndUrls) {
    const std::string h = "Hash='" + kHash + "'";
    const std::string manifest =
        "<?xml version='1.0' ?>\n<Patch ProgramCode='Tavrel'>\n"
        "  <File Name='top.bin' " +
        h +
        " Chmod='755'/>\n"
        "  <Directory Name='Data Files' RemoteName='data'>\n"
        "    <File Name='a b.dat' " +
        h +
        "/>\n"
        "    <Group RemoteName='g1'><File Name='in group' " +
        h +
        "/></Group>\n"
        "    <Directory Name='deep'><Directory Name='deeper'><File Name='x.y' " +
        h +
        "/></Directory></Directory>\n"
        "  </Directory>\n"
        "  <Group><File Name='plain group' RemoteName='remote-name_1' " +
        h +
        "/></Group>\n"
        "  <File Name='own url' Url='http://other.example.invalid/f.bz2' " +
        h +
        "/>\n"
        "  <Directory Name='nine-x'><Restrict Class='Windows Kernel' Allow='9x'/>"
        "<File Name='skipped' " +
        h +
        "/></Directory>\n"
        "  <Directory Name='first'><File Name='after' " +
        h +
        "/></Directory>\n"
        "</Patch>\n";
    ASSERT_TRUE(Process(manifest)) << (recorder.errors.empty() ? "" : recorder.errors[0]);
    EXPECT_TRUE(recorder.errors.empty());
    EXPECT_EQ(PatcherTestAccess::VersioningHash(patcher), qvupdatetool::Sha512Hex(manifest));

    // A directory's RemoteName replaces its Name in URLs, but the Name is still used locally. A
    // group adds its RemoteName as a segment, or nothing without one. A file's RemoteName replaces
    // its name in the URL, and a Url attribute is used unchanged. The "nine-x" directory is
    // skipped because its restriction wants kernel "9x" on nt-6.0. Chmod is only filled in where
    // the manifest gives it.
    const std::string d = kBase + "/Download";
    // Depth first; within an element: its directories, then its groups, then its own files.
    const std::vector<std::string> expected = {
        "Data Files/deep/deeper|x.y|" + d + "/data/deep/deeper/x%2Ey%2Ebz2|",
        "Data Files|in group|" + d + "/data/g1/in%20group%2Ebz2|",
        "Data Files|a b.dat|" + d + "/data/a%20b%2Edat%2Ebz2|",
        "first|after|" + d + "/first/after%2Ebz2|",
        "|plain group|" + d + "/remote%2Dname%5F1%2Ebz2|",
        "|top.bin|" + d + "/top%2Ebin%2Ebz2|755",
        "|own url|http://other.example.invalid/f.bz2|",
    };
    EXPECT_EQ(Entries(), expected);
    // The walk copies each entry's hash as given, and no download has been tried yet.
    for (const FileRecord& record : PatcherTestAccess::ToCompare(patcher)) {
        EXPECT_EQ(record.hash, kHash);
        EXPECT_EQ(record.tries, 0);
    }
}

// Exactly one "/" joins base and part, whether or not the base ends in one, and an empty base
// gives "/a". Inside the part, every byte that is not a letter or digit becomes %XX in uppercase
// hex, including "/", ".", "-" and bytes above 0x7f. A part is therefore always one segment.
TEST_F(Manifest, UrlJoining) {
    const struct {
        std::string base, part, url;
    } cases[] = {
        {"http://h/p", "Installation.xml.bz2", "http://h/p/Installation%2Exml%2Ebz2"},
        {"http://h/p/", "Change Log.txt.bz2", "http://h/p/Change%20Log%2Etxt%2Ebz2"},
        {"", "a", "/a"},
        {"b", "~!*'();:@&=+$,/?#[]%\x7f\xff",
         "b/%7E%21%2A%27%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%23%5B%5D%25%7F%FF"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Patcher::AppendUrl(c.base, c.part), c.url);
    }
}

// Each body is wrapped in a Patch element, and every refusal names the kind of element that
// failed. The XML parser resolves character references before the name check, so an escaped slash
// or dot is refused like a literal one.
TEST_F(Manifest, RejectedManifests) {
    const std::string h = "Hash='" + kHash + "'";
    const struct {
        std::string body;
        const char* error;
    } cases[] = {
        {"<Directory/>", "Bad patch data (directory)."},
        {"<Directory Name='a..b'/>", "Bad patch data (directory)."},
        {"<Directory Name='ok' RemoteName='x/y'/>", "Bad patch data (directory)."},
        {"<Directory Name='&#x2F;etc'/>", "Bad patch data (directory)."},
        {"<Directory Name='&#46;&#46;'/>", "Bad patch data (directory)."},
        {"<Group RemoteName=' g'/>", "Bad patch data (group)."},
        {"<Group RemoteName='&#92;'/>", "Bad patch data (group)."},
        {"<File " + h + "/>", "Bad patch data (file)."},
        {"<File Name='no hash'/>", "Bad patch data (file)."},
        {"<File Name='' " + h + "/>", "Bad patch data (file)."},
        {"<File Name='.' " + h + "/>", "Bad patch data (file)."},
        {"<File Name='c:x' " + h + "/>", "Bad patch data (file)."},
        {"<File Name='end ' " + h + "/>", "Bad patch data (file)."},
        {"<File Name='..&#x2F;..&#x2F;escape' " + h + "/>", "Bad patch data (file)."},
        {"<File Name='a&#x2F;b' " + h + "/>", "Bad patch data (file)."},
        {"<File Name='ok' RemoteName='&#x2f;abs' " + h + "/>", "Bad patch data (file)."},
        {"<Directory Name='d'><File Name='x&#47;y' " + h + "/></Directory>", "Bad patch data (file)."},
        {"<File Name='r' " + h + "><Restrict Allow='x'/></File>", "Bad patch data (restriction)."},
        // An excluded sibling does not hide a bad entry after it.
        {"<Directory Name='d'><Restrict Class='CPU' Allow='arm'/></Directory><File Name='b/' " + h + "/>",
         "Bad patch data (file)."},
    };
    for (const auto& c : cases) {
        recorder.errors.clear();
        EXPECT_FALSE(Process("<Patch ProgramCode='Tavrel'>" + c.body + "</Patch>")) << c.body;
        EXPECT_EQ(recorder.errors, std::vector<std::string>{c.error}) << c.body;
        // A refused entry fails the whole step and leaves the patcher in the Failed state.
        EXPECT_EQ(patcher.GetState(), PatcherState::Failed);
    }
}

// A hash mismatch, unparsable XML and a wrong root element all give the same generic "Bad patch
// data." message. The mismatch case differs only by one trailing space. A missing ProgramCode, or
// one differing only in case, gives "Bad program code."
TEST_F(Manifest, RejectedDocuments) {
    const std::string good = "<Patch ProgramCode='Tavrel'><File Name='a' Hash='" + kHash + "'/></Patch>";
    const struct {
        std::string manifest;
        std::string signedHash;  // the version hash the installation file named
        const char* error;
    } cases[] = {
        {good, qvupdatetool::Sha512Hex(good + " "), "Bad patch data."},
        {"not xml", qvupdatetool::Sha512Hex("not xml"), "Bad patch data."},
        {"<Other/>", qvupdatetool::Sha512Hex("<Other/>"), "Bad patch data."},
        {"<Patch/>", qvupdatetool::Sha512Hex("<Patch/>"), "Bad program code."},
        {"<Patch ProgramCode='tavrel'/>", qvupdatetool::Sha512Hex("<Patch ProgramCode='tavrel'/>"),
         "Bad program code."},
    };
    for (const auto& c : cases) {
        recorder.errors.clear();
        PatcherTestAccess::SetData(patcher, c.manifest);
        PatcherTestAccess::SetServerVersionHash(patcher, c.signedHash);
        EXPECT_FALSE(patcher.ProcessManifest()) << c.manifest;
        EXPECT_EQ(recorder.errors, std::vector<std::string>{c.error}) << c.manifest;
        // A refused document adds no records to compare.
        EXPECT_TRUE(PatcherTestAccess::ToCompare(patcher).empty());
    }

    // Larger than any real manifest: refused before it is parsed, even when the hash matches.
    recorder.errors.clear();
    std::string huge = good;
    // The padding goes in before the closing "</Patch>", which is 8 characters long. The document
    // stays well-formed, so only its size can cause the refusal.
    huge.insert(huge.size() - 8, std::string(kMaxManifestBytes, ' '));
    EXPECT_FALSE(Process(huge));
    EXPECT_EQ(recorder.errors, std::vector<std::string>{"Bad patch data."});
}

// An Allow list is split at both ";" and ",", and items match exact bytes. A class with several
// values passes if any value is listed, and a matching Deny excludes even when Allow matches. An
// unknown class has no values, so Allow excludes while Deny passes. All Restrict elements must
// pass, but a malformed one is still reported as Bad after an earlier exclusion.
TEST_F(Manifest, Restrictions) {
    // Gives the class "Empty" one empty value, which only an empty item in an Allow list can
    // match, as in "a;;b" or "".
    patcher.AddClass("Empty", "");
    const struct {
        std::string restricts;
        Patcher::Restriction result;
    } cases[] = {
        {"", Patcher::Restriction::Passes},
        {"<Restrict Class='CPU' Allow='i386'/>", Patcher::Restriction::Passes},
        {"<Restrict Class='CPU' Allow='x86;i386,arm'/>", Patcher::Restriction::Passes},
        {"<Restrict Class='CPU' Allow='I386'/>", Patcher::Restriction::Excluded},  // exact bytes
        {"<Restrict Class='CPU' Allow=' i386'/>", Patcher::Restriction::Excluded},
        {"<Restrict Class='Platform' Deny='Windows'/>", Patcher::Restriction::Excluded},
        {"<Restrict Class='Platform' Allow='Win32'/>", Patcher::Restriction::Passes},
        {"<Restrict Class='Platform' Allow='Win32' Deny='Windows'/>", Patcher::Restriction::Excluded},
        {"<Restrict Class='Compatible Windows Version' Allow='Windows XP'/>", Patcher::Restriction::Passes},
        {"<Restrict Class='Windows Version' Deny='Windows XP'/>", Patcher::Restriction::Passes},
        {"<Restrict Class='Unknown' Allow='x'/>", Patcher::Restriction::Excluded},
        {"<Restrict Class='Unknown' Deny='x'/>", Patcher::Restriction::Passes},
        {"<Restrict Class='Unknown'/>", Patcher::Restriction::Passes},
        {"<Restrict Class='Empty' Allow='a;;b'/>", Patcher::Restriction::Passes},  // empty value between
        {"<Restrict Class='Empty' Allow='a;b'/>", Patcher::Restriction::Excluded},
        {"<Restrict Class='Empty' Allow=''/>", Patcher::Restriction::Passes},
        {"<Restrict Class='CPU' Allow=''/>", Patcher::Restriction::Excluded},
        {"<Restrict Class='CPU' Allow='i386'/><Restrict Class='CPU Bits' Allow='64'/>",
         Patcher::Restriction::Excluded},
        {"<Restrict Class='CPU' Allow='arm'/><Restrict/>", Patcher::Restriction::Bad},
    };
    for (const auto& c : cases) {
        TiXmlDocument document;
        // RestrictionPasses reads the Restrict children of the element it is given, so each case
        // is wrapped in a File element.
        document.Parse(("<File>" + c.restricts + "</File>").c_str());
        ASSERT_NE(document.RootElement(), nullptr);
        recorder.errors.clear();
        EXPECT_EQ(patcher.RestrictionPasses(*document.RootElement()), c.result) << c.restricts;
        // An error is recorded only for a Bad result. Excluded and Passes both stay silent.
        EXPECT_EQ(recorder.errors.empty(), c.result != Patcher::Restriction::Bad) << c.restricts;
    }
}

}  // namespace
