/*
 * Reads and writes the installation record as XML through TinyXML: an Installation root whose
 * Version element carries Hash and StartupArguments attributes and whose Patch element carries
 * Url. ReadInstallation rewinds the stream and fills whichever of these are present.
 * WriteInstallation emits a declaration and Installation/Version with only the Hash attribute.
 */
#include "library/updater/installation_file.h"

#include <tinyxml.h>

#include <istream>
#include <ostream>

namespace Orrelan::Patcher {

bool ReadInstallation(std::istream& stream, InstallationRecord& record) {
    // The record is reset first, so a failed read leaves it empty instead of holding a mix of old
    // and new values.
    record = InstallationRecord{};
    stream.clear();
    stream.seekg(0);
    if (stream.fail()) {
        return false;
    }
    TiXmlDocument document;
    stream >> document;
    // The reader is lenient: a document it had to give up on may still hold a partial root.
    if (stream.fail() || document.Error()) {
        return false;
    }
    // Version and Patch are optional: absent elements or attributes leave their fields empty, and
    // the read still succeeds.
    const TiXmlElement* installation = document.FirstChildElement("Installation");
    if (!installation) {
        return false;
    }
    if (const TiXmlElement* version = installation->FirstChildElement("Version")) {
        if (const char* hash = version->Attribute("Hash")) {
            record.hash = hash;
        }
        if (const char* arguments = version->Attribute("StartupArguments")) {
            record.startupArguments = arguments;
        }
    }
    if (const TiXmlElement* patch = installation->FirstChildElement("Patch")) {
        if (const char* url = patch->Attribute("Url")) {
            record.patchUrl = url;
        }
    }
    return true;
}

bool WriteInstallation(std::ostream& stream, const std::string& hash) {
    TiXmlDocument document;
    // The document owns every node linked into it and deletes them when it is destroyed.
    document.LinkEndChild(new TiXmlDeclaration("1.0", "utf-8", "yes"));
    auto* installation = new TiXmlElement("Installation");
    document.LinkEndChild(installation);
    auto* version = new TiXmlElement("Version");
    version->SetAttribute("Hash", hash.c_str());
    installation->LinkEndChild(version);

    TiXmlPrinter printer;
    printer.SetIndent("  ");
    document.Accept(&printer);
    stream << printer.Str();
    // good() tells whether the printed text reached the stream.
    return stream.good();
}

}  // namespace Orrelan::Patcher
