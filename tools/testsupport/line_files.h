#pragma once

// Line files as tests read and write them: the bzip2 stream a document file holds, decompressed, and
// lines written through the shared library's own line-file writer.

#include <QString>
#include <string>
#include <vector>

namespace qvtest {

// One line: its arguments in order (the first is the line's prefix).
using LineFileLines = std::vector<std::vector<QString>>;

// A whole bzip2 stream decompressed; a test failure when it is not one.
std::string Bzip2Decompress(const std::string& compressed);

// The bytes of the file at path, decompressed.
std::string DecompressedFile(const QString& path);

// One line of short one-byte arguments as the line file stores it (before compression): the body's
// length, then per argument its length, a flag byte of 0 and its bytes.
std::string EncodedLine(const std::vector<std::string>& args);

// Writes the lines as a line file at path through the loaded libQVLib.so; whether it was saved.
bool SaveLineFile(const QString& path, const LineFileLines& lines);
// The same, a test failure when the file is not saved.
void WriteLineFile(const QString& path, const LineFileLines& lines);

}  // namespace qvtest
