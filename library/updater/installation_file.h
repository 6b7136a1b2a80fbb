#pragma once

// The installation document: the version the server offers (signed, Part of every check) and the
// version last installed locally ("Software Updates/Installation.xml").

#include <iosfwd>
#include <string>

namespace Orrelan::Patcher {

struct InstallationRecord {
    std::string hash;  // the version hash
    std::string patchUrl;
    std::string startupArguments;
};

// Reads the record from the start of the stream; false when the stream fails or the document has no
// Installation root. Trailing white space after the root (a blanked signature) is accepted.
bool ReadInstallation(std::istream& stream, InstallationRecord& record);

// Writes a document that holds only the version hash; true when the stream is still good.
bool WriteInstallation(std::ostream& stream, const std::string& hash);

}  // namespace Orrelan::Patcher
