#pragma once

// Line files on disk: one bzip2 stream of the line bytes.

#include <cstdint>

#include "library/linefile/line_store.h"

namespace qvlib {

enum SaveStatus : int32_t {
    kSaved = 0,
    kSaveCannotOpen = 1,
    kSaveCompressorError = 2,
};

enum LoadStatus : int32_t {
    kLoaded = 0,
    kLoadCannotOpen = 1,
    kLoadDecompressorError = 2,
    kLoadMalformed = 3,
};

// Writes store to path. The file is replaced only by a complete, flushed file: on any failure the
// previous file at path is left as it was.
SaveStatus SaveLineFile(const char* path, const SerStore& store);

// Reads the first bzip2 stream of path. store is replaced only when the stream decompressed cleanly
// (kLoaded or kLoadMalformed); otherwise it is unchanged.
LoadStatus LoadLineFile(const char* path, SerStore& store);

}  // namespace qvlib
