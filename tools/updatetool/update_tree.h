#pragma once

// Update server trees: every file bzip2-compressed, the installation file signed, the manifest
// describing a folder of files, the change log, and one download per file.
//
//   <server>/Installation.xml.bz2
//   <server>/<patch folder>/Installation Manifest.xml.bz2
//   <server>/<patch folder>/Change Log.txt.bz2
//   <server>/<patch folder>/Download/<folders>/<file>.bz2

#include <filesystem>
#include <string>
#include <string_view>

#include "tools/updatetool/update_signing.h"

namespace qvupdatetool {

struct TreeOptions {
    std::string programCode = "Tavrel";
    std::string patchUrl;               // the installation file's Patch Url; none when empty
    std::filesystem::path patchFolder;  // below the server folder; the server folder when empty
    std::string changeLog;
};

std::string Compress(std::string_view bytes);
std::string Decompress(std::string_view compressed);  // throws std::runtime_error on bad data

void WriteFile(const std::filesystem::path& path, std::string_view bytes);  // creates parent folders
std::string ReadFile(const std::filesystem::path& path);

// A manifest for every regular file below the folder: Directory elements for folders, File
// elements with the SHA-512 of each file, in name order.
std::string BuildManifest(const std::filesystem::path& folder, const std::string& programCode);

// The unsigned installation document naming the version hash and, when given, the patch URL.
std::string InstallationDocument(const std::string& versionHash, const std::string& patchUrl);

// Writes the given manifest and change log under the patch folder, and the signed installation
// file whose version hash is the manifest's SHA-512.
void PublishManifest(const SigningKey& key, const std::filesystem::path& server, const std::string& manifest,
                     const TreeOptions& options);

// The whole tree for a folder of files.
void BuildTree(const SigningKey& key, const std::filesystem::path& source,
               const std::filesystem::path& server, const TreeOptions& options);

}  // namespace qvupdatetool
