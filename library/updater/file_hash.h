#pragma once

// SHA-512 of whole files and streams, as 128 lower-case hexadecimal digits.

#include <filesystem>
#include <iosfwd>
#include <string>

namespace Orrelan::Patcher {

// Hashes the stream from its start; true when the reading stopped at the end of the stream. The
// stream's error state is cleared afterwards.
bool HashStream(std::istream& stream, std::string& hexHash);

// match is true when the file exists and its hash equals expected byte for byte. Returns false only
// when the file exists but cannot be read.
bool HashFileMatches(const std::filesystem::path& path, const std::string& expected, bool& match);

}  // namespace Orrelan::Patcher
