#pragma once

// Opening regular files only, and saving over a file. Normally the new bytes go to a fresh file in the
// target's folder, which is moved over the target only once it is complete on disk, so the target is never
// half written. Where that move would change what others see of the file (its owner, group or mode, or its
// other hard links), or the folder takes no new file, the target itself is rewritten instead, once all of its
// new bytes are in hand.

#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "library/base/byte_buffer.h"

namespace qvlib {

// The regular file at path (links followed), opened with access (O_RDONLY or O_WRONLY); -1 for
// anything else, which is not opened at all: a FIFO would wait for its other end, a device may act
// on being opened.
int OpenRegularFile(const char* path, int access);

class ReplacementFile {
  public:
    enum class Result { kDone, kRefused, kWriteFailed };

    ReplacementFile() = default;
    ~ReplacementFile();  // removes the temporary file unless committed
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    // Prepares writing target. False when the target cannot be written: it exists and is not a
    // regular file or refuses writing, or it does not exist and its folder refuses a new file.
    bool Open(const std::string& target);
    // Appends bytes: straight to the temporary file, or kept until Commit when the target is to be
    // rewritten in place. False on any write error.
    bool Write(const uint8_t* bytes, size_t count);
    // Makes the new bytes the target's. A temporary file is flushed to disk and moved over the target
    // (kRefused when the move is refused, the target then untouched); a rewrite in place first claims
    // the room for all the bytes, so that a full disk leaves the old bytes. kWriteFailed on any
    // failed write or flush.
    Result Commit();

  private:
    bool CreateTemporary();
    bool TemporaryMatches(const struct stat& existing) const;
    Result RewriteTarget();
    void Discard();

    std::string target_;
    std::string temporary_;
    int fd_ = -1;         // the temporary file
    int targetFd_ = -1;   // the target, open for writing, while it is to be rewritten in place
    ByteBuffer pending_;  // the bytes of a rewrite in place
};

}  // namespace qvlib
