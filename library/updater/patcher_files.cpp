// How the Patcher reads and writes its files: the local installation file, the manifest with its
// walk into the list of files to compare, and the change log.

#include <tinyxml.h>

#include <boost/algorithm/string/classification.hpp>
#include <boost/algorithm/string/split.hpp>
#include <fstream>
#include <set>
#include <sstream>
#include <system_error>

#include "library/updater/file_hash.h"
#include "library/updater/manifest_names.h"
#include "library/updater/patcher.h"

namespace Orrelan::Patcher {
namespace {

// The stream's length, leaving it positioned at its start; -1 when it cannot be measured.
std::streamoff StreamLength(std::istream& stream) {
    // Clears state left by earlier reads, since seekg does nothing on a stream whose failbit is
    // set.
    stream.clear();
    stream.seekg(0, std::ios::end);
    const std::streamoff length = stream.fail() ? -1 : static_cast<std::streamoff>(stream.tellg());
    // Cleared again so that the stream stays usable even when measuring failed.
    stream.clear();
    stream.seekg(0, std::ios::beg);
    return length;
}

std::set<std::string> SplitValues(const char* text) {
    std::vector<std::string> values;
    const std::string whole(text);
    // Either separator splits, so "x86;x64,arm" gives three values; duplicates collapse in the
    // set, and "a;;b" also yields an empty value.
    boost::split(values, whole, boost::is_any_of(";,"));
    return {values.begin(), values.end()};
}

std::string JoinDirectory(const std::string& directory, const std::string& name) {
    // This joins names the same way as DisplayPath, so nested directories build up as "a", then
    // "a/b".
    return directory.empty() ? name : directory + "/" + name;
}

}  // namespace

std::filesystem::path Patcher::LocalInstallationPath() const {
    return root / "Software Updates" / "Installation.xml";
}

InstallationRecord Patcher::LoadLocalInstallation() {
    InstallationRecord record;
    // When the file cannot be opened, the record keeps its default, empty fields.
    std::ifstream file(LocalInstallationPath(), std::ios::in | std::ios::binary);
    if (file.is_open()) {
        ReadInstallation(file, record);
    }
    return record;
}

bool Patcher::SaveLocalInstallation(const std::string& hash) {
    std::error_code error;
    // Creates the folder on the first save; a folder that already exists is not an error.
    std::filesystem::create_directories(root / "Software Updates", error);
    if (error) {
        return false;
    }
    std::ofstream file(LocalInstallationPath(), std::ios::out | std::ios::trunc | std::ios::binary);
    if (!file.is_open()) {
        return false;
    }
    if (!WriteInstallation(file, hash)) {
        return false;
    }
    // Closing flushes the buffer; only after that does fail reveal a write that did not reach the
    // file.
    file.close();
    return !file.fail();
}

bool Patcher::ParseChangeLog() {
    if (!dataStream) {
        ReportError("Bad change log.");
        return false;
    }
    // The length is measured before reading, so an oversized log is refused without loading it.
    const std::streamoff length = StreamLength(*dataStream);
    if (length < 0 || static_cast<std::size_t>(length) > kMaxChangeLogBytes) {
        ReportError("Bad change log.");
        return false;
    }
    std::string text;
    char block[1024];
    // Reads in 1024-byte blocks, keeping the short last block through gcount, until end of file or
    // an error stops the stream.
    while (true) {
        dataStream->read(block, sizeof block);
        text.append(block, static_cast<std::size_t>(dataStream->gcount()));
        if (!dataStream->good()) {
            break;
        }
    }
    // Only a clean end of file counts as success; a stream that stopped with badbit counts as a
    // bad log.
    const bool atEnd = dataStream->eof() && !dataStream->bad();
    // Cleared so that later reads of the stream are not blocked by the end-of-file state.
    dataStream->clear();
    if (!atEnd) {
        ReportError("Bad change log.");
        return false;
    }
    changeLog = std::move(text);
    return true;
}

bool Patcher::ProcessManifest() {
    if (!dataStream) {
        ReportError("Unable to compute patch versioning hash.");
        return false;
    }
    // Bounded before hashing, since hashing reads the whole stream.
    const std::streamoff length = StreamLength(*dataStream);
    if (length < 0 || static_cast<std::size_t>(length) > kMaxManifestBytes) {
        ReportError("Bad patch data.");
        return false;
    }
    if (!HashStream(*dataStream, versioningHash)) {
        ReportError("Unable to compute patch versioning hash.");
        return false;
    }
    // The manifest's hash must equal the hash taken from the signed installation file, which ties
    // the manifest to that signature.
    if (versioningHash != serverVersionHash) {
        ReportError("Bad patch data.");
        return false;
    }
    dataStream->clear();
    // Rewound so that parsing starts from the first byte, whatever position hashing left.
    dataStream->seekg(0);
    TiXmlDocument document;
    *dataStream >> document;
    dataStream->clear();
    // A parse error and a missing Patch root both count as bad data.
    const TiXmlElement* patch = document.Error() ? nullptr : document.FirstChildElement("Patch");
    if (!patch) {
        ReportError("Bad patch data.");
        return false;
    }
    const char* code = patch->Attribute("ProgramCode");
    // The manifest must name the same program code that Start was given.
    if (!code || programCode != code) {
        ReportError("Bad program code.");
        return false;
    }
    toCompare.clear();
    toFetch.clear();
    toInstall.clear();
    toVerify.clear();
    // Download URLs start at the base URL plus "Download"; each Directory, and each Group that has
    // a RemoteName, adds one escaped segment.
    return WalkManifest("", *patch, AppendUrl(baseUrl, "Download"));
}

bool Patcher::WalkManifest(const std::string& directory, const TiXmlElement& element,
                           const std::string& url) {
    // Directories are walked first, then groups, then files, so the files under deeper entries of
    // a level are added to toCompare before that level's own files.
    for (const TiXmlElement* child = element.FirstChildElement("Directory"); child;
         child = child->NextSiblingElement("Directory")) {
        const char* name = child->Attribute("Name");
        const char* remote = child->Attribute("RemoteName");
        // Without a RemoteName, the local name also serves as the URL segment, and both names are
        // checked.
        if (!remote) {
            remote = name;
        }
        if (!name || IsBadName(name) || IsBadName(remote)) {
            ReportError("Bad patch data (directory).");
            return false;
        }
        const Restriction restriction = RestrictionPasses(*child);
        if (restriction == Restriction::Bad) {
            return false;
        }
        // An excluded directory is skipped whole, and none of its contents are checked further.
        if (restriction == Restriction::Passes &&
            !WalkManifest(JoinDirectory(directory, name), *child, AppendUrl(url, remote))) {
            return false;
        }
    }
    for (const TiXmlElement* child = element.FirstChildElement("Group"); child;
         child = child->NextSiblingElement("Group")) {
        const char* remote = child->Attribute("RemoteName");
        // A group has no local name: it keeps the current directory and adds to the URL only when
        // RemoteName is given.
        if (remote && IsBadName(remote)) {
            ReportError("Bad patch data (group).");
            return false;
        }
        const Restriction restriction = RestrictionPasses(*child);
        if (restriction == Restriction::Bad) {
            return false;
        }
        if (restriction == Restriction::Passes &&
            !WalkManifest(directory, *child, remote ? AppendUrl(url, remote) : url)) {
            return false;
        }
    }
    for (const TiXmlElement* child = element.FirstChildElement("File"); child;
         child = child->NextSiblingElement("File")) {
        const char* name = child->Attribute("Name");
        const char* hash = child->Attribute("Hash");
        const char* fileUrl = child->Attribute("Url");
        const char* chmod = child->Attribute("Chmod");
        const char* remote = child->Attribute("RemoteName");
        if (!remote) {
            remote = name;
        }
        if (!name || !hash || IsBadName(name) || IsBadName(remote)) {
            ReportError("Bad patch data (file).");
            return false;
        }
        const Restriction restriction = RestrictionPasses(*child);
        if (restriction == Restriction::Bad) {
            return false;
        }
        if (restriction == Restriction::Passes) {
            FileRecord record;
            record.directory = directory;
            record.chmod = chmod ? chmod : "";
            record.name = name;
            record.hash = hash;
            // An explicit Url is used as given. Otherwise the name with ".bz2" is escaped as one
            // segment, so "app.exe" under "bin" gives .../Download/bin/app%2Eexe%2Ebz2.
            record.url = fileUrl ? std::string(fileUrl) : AppendUrl(url, std::string(remote) + ".bz2");
            toCompare.push_back(std::move(record));
        }
    }
    return true;
}

Patcher::Restriction Patcher::RestrictionPasses(const TiXmlElement& element) {
    // Every Restrict child must pass. One that fails excludes the element, but the loop goes on,
    // so a later Restrict without a Class still makes the manifest bad.
    Restriction result = Restriction::Passes;
    for (const TiXmlElement* restrict = element.FirstChildElement("Restrict"); restrict;
         restrict = restrict->NextSiblingElement("Restrict")) {
        const char* className = restrict->Attribute("Class");
        if (!className) {
            ReportError("Bad patch data (restriction).");
            return Restriction::Bad;
        }
        const char* allowText = restrict->Attribute("Allow");
        const char* denyText = restrict->Attribute("Deny");
        const std::set<std::string> allowSet = allowText ? SplitValues(allowText) : std::set<std::string>{};
        const std::set<std::string> denySet = denyText ? SplitValues(denyText) : std::set<std::string>{};
        // Without Allow, any value is allowed, and a Deny match overrides an Allow match. With
        // class values "x64" and Allow "x86;x64" the element passes; adding Deny "x64" excludes
        // it. With no values under the class name, a present Allow excludes the element.
        bool allowed = allowText == nullptr;
        bool denied = false;
        const auto [first, last] = classes.equal_range(className);
        for (auto it = first; it != last; ++it) {
            if (allowSet.count(it->second)) {
                allowed = true;
            }
            if (denySet.count(it->second)) {
                denied = true;
            }
        }
        if (!allowed || denied) {
            result = Restriction::Excluded;
        }
    }
    return result;
}

}  // namespace Orrelan::Patcher
