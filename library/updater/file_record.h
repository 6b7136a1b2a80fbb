#pragma once

#include <cstdint>
#include <string>

namespace Orrelan::Patcher {

// One manifest file that applies to this system, as it moves through the install phases.
struct FileRecord {
    std::string directory;  // folder below the root, segments joined with "/"; empty at the top
    std::string chmod;      // kept from the manifest; nothing uses it
    std::string name;
    std::string hash;   // SHA-512 of the file's bytes, lower-case hex
    std::string url;    // where to fetch it from
    int32_t tries = 0;  // downloads of this file so far
};

// directory joined with name.
std::string DisplayPath(const FileRecord& record);

}  // namespace Orrelan::Patcher
