#include "library/linefile/line_file.h"

#include <bzlib.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <new>

#include "library/base/byte_buffer.h"
#include "library/linefile/replacement_file.h"

namespace qvlib {
namespace {

constexpr int kBlockSize = 9;  // 900 k blocks
constexpr int kVerbosity = 2;
// bzip2's output does not depend on the work factor: it only decides how long the usual block sort
// tries before it falls back to the one for repetitive data. The default (30) spends about a
// quarter of the time of a plain picture's save on that try; 4 gives it up early on such data and
// still sorts ordinary documents the usual way, as fast as before.
constexpr int kWorkFactor = 4;
constexpr uint32_t kReadChunk = 0x8000;
constexpr uint32_t kWriteChunk = 1u << 16;

enum class CompressResult { kDone, kCompressorError, kWriteError };

// Compresses data into one bzip2 stream, handing each piece to file as soon as it is made. The
// compressor's own calls write nothing, so a failed write cannot leave its state behind.
CompressResult Compress(const ByteBuffer& data, ReplacementFile& file) {
    bz_stream stream{};
    if (BZ2_bzCompressInit(&stream, kBlockSize, kVerbosity, kWorkFactor) != BZ_OK) {
        return CompressResult::kCompressorError;
    }
    // A store never reaches 2^28 bytes, so it fits the compressor's count.
    stream.next_in = const_cast<char*>(reinterpret_cast<const char*>(data.data()));
    stream.avail_in = data.size();
    auto out = std::make_unique<char[]>(kWriteChunk);
    CompressResult result = CompressResult::kDone;
    for (int status = BZ_FINISH_OK; status != BZ_STREAM_END;) {
        stream.next_out = out.get();
        stream.avail_out = kWriteChunk;
        status = BZ2_bzCompress(&stream, BZ_FINISH);
        if (status != BZ_FINISH_OK && status != BZ_STREAM_END) {
            result = CompressResult::kCompressorError;
            break;
        }
        const size_t made = kWriteChunk - stream.avail_out;
        if (!file.Write(reinterpret_cast<const uint8_t*>(out.get()), made)) {
            result = CompressResult::kWriteError;
            break;
        }
    }
    BZ2_bzCompressEnd(&stream);
    return result;
}

class BzipReader {
  public:
    explicit BzipReader(FILE* file) {
        int error = BZ_OK;
        stream_ = BZ2_bzReadOpen(&error, file, kVerbosity, 0, nullptr, 0);
        if (error != BZ_OK) {
            stream_ = nullptr;
        }
    }
    ~BzipReader() { Close(); }
    BzipReader(const BzipReader&) = delete;
    BzipReader& operator=(const BzipReader&) = delete;

    bool opened() const { return stream_ != nullptr; }
    // Reads up to kReadChunk bytes into chunk; the result is libbz2's status of that read.
    int Read(uint8_t* chunk, uint32_t& count) {
        int error = BZ_OK;
        const int n = BZ2_bzRead(&error, stream_, chunk, static_cast<int>(kReadChunk));
        count = (error == BZ_OK || error == BZ_STREAM_END) && n > 0 ? static_cast<uint32_t>(n) : 0;
        return error;
    }
    // True when libbz2 closed the stream without error.
    bool Close() {
        if (!stream_) {
            return true;
        }
        int error = BZ_OK;
        BZ2_bzReadClose(&error, stream_);
        stream_ = nullptr;
        return error == BZ_OK;
    }

  private:
    BZFILE* stream_ = nullptr;
};

struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};

// The regular file at path (links followed), open for reading; null for anything else.
std::unique_ptr<FILE, FileCloser> OpenForReading(const char* path) {
    const int fd = OpenRegularFile(path, O_RDONLY);
    if (fd < 0) {
        return nullptr;
    }
    std::unique_ptr<FILE, FileCloser> file(fdopen(fd, "rb"));
    if (!file) {
        close(fd);
    }
    return file;
}

}  // namespace

SaveStatus SaveLineFile(const char* path, const SerStore& store) {
    if (!path) {
        return kSaveCannotOpen;
    }
    if (store.TooLarge()) {
        return kSaveCompressorError;
    }
    try {
        ReplacementFile file;
        if (!file.Open(path)) {
            return kSaveCannotOpen;
        }
        if (Compress(store.Bytes(), file) != CompressResult::kDone) {
            return kSaveCompressorError;
        }
        switch (file.Commit()) {
            case ReplacementFile::Result::kDone:
                return kSaved;
            case ReplacementFile::Result::kRefused:
                return kSaveCannotOpen;
            case ReplacementFile::Result::kWriteFailed:
                break;
        }
        return kSaveCompressorError;
    } catch (const std::bad_alloc&) {
        return kSaveCompressorError;
    }
}

LoadStatus LoadLineFile(const char* path, SerStore& store) {
    if (!path) {
        return kLoadCannotOpen;
    }
    const auto file = OpenForReading(path);
    if (!file) {
        return kLoadCannotOpen;
    }
    try {
        // Built aside, so that a failure at any point leaves the store as it was.
        SerStore lines;
        {
            BzipReader reader(file.get());
            if (!reader.opened()) {
                return kLoadDecompressorError;
            }
            auto chunk = std::make_unique<uint8_t[]>(kReadChunk);
            int status = BZ_OK;
            while (status == BZ_OK) {
                uint32_t count = 0;
                status = reader.Read(chunk.get(), count);
                // More bytes or lines than any document holds: refused before they take more memory.
                if (!lines.AppendFileBytes(chunk.get(), count)) {
                    return kLoadDecompressorError;
                }
            }
            // Anything after the end of the first stream stays unread.
            if (!reader.Close() || status != BZ_STREAM_END) {
                return kLoadDecompressorError;
            }
        }
        const bool wellFormed = lines.FinishFileBytes();
        if (lines.TooLarge()) {
            return kLoadDecompressorError;
        }
        store = std::move(lines);
        return wellFormed ? kLoaded : kLoadMalformed;
    } catch (const std::bad_alloc&) {
        return kLoadDecompressorError;
    }
}

}  // namespace qvlib
