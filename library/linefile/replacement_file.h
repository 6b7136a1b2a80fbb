#pragma once

// Replacing a file without ever leaving it half written: the new bytes go to a fresh file in the
// target's folder, which is moved over the target only once it is complete on disk.

#include <cstdint>
#include <string>

namespace qvlib {

class ReplacementFile {
  public:
    ReplacementFile() = default;
    ~ReplacementFile();  // removes the temporary file unless committed
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    // Creates the temporary file for target. False when the target cannot be written: it exists and
    // is not a regular file or refuses writing, or its folder refuses the temporary file.
    bool Open(const std::string& target);
    // Appends bytes; false on any write error.
    bool Write(const uint8_t* bytes, size_t count);
    // Flushes the temporary file to disk, closes it and renames it over the target. False when any of
    // that fails; the target is then untouched.
    bool Commit();

  private:
    void Discard();

    std::string target_;
    std::string temporary_;
    int fd_ = -1;
};

}  // namespace qvlib
