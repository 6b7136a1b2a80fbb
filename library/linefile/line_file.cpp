#include "library/linefile/line_file.h"

#include <bzlib.h>
#include <sys/stat.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <utility>

#include "library/exports/byte_buffer.h"
#include "library/linefile/line_format.h"
#include "library/linefile/replacement_file.h"

namespace qvlib {
namespace {

constexpr int kBlockSize = 9;  // 900 k blocks
constexpr int kVerbosity = 2;
constexpr int kWorkFactor = 0;
constexpr uint32_t kReadChunk = 0x8000;
// BZ2_bzWrite takes an int count; larger stores go in pieces, which gives the same stream.
constexpr uint32_t kWritePiece = 1u << 30;

// The compressed stream collects in memory, so that the compressor's own file writes cannot fail (a
// failed write inside libbz2's close leaks its state); the file is written from it afterwards.
class MemoryStream {
  public:
    MemoryStream() : file_(open_memstream(&bytes_, &size_)) {}
    ~MemoryStream() {
        if (file_) {
            std::fclose(file_);
        }
        std::free(bytes_);
    }
    MemoryStream(const MemoryStream&) = delete;
    MemoryStream& operator=(const MemoryStream&) = delete;

    FILE* file() const { return file_; }
    // Ends writing; the bytes are then valid. False when the stream failed.
    bool Finish() {
        const bool failed = !file_ || std::ferror(file_);
        const bool closed = file_ && std::fclose(file_) == 0;
        file_ = nullptr;
        return !failed && closed;
    }
    const uint8_t* bytes() const { return reinterpret_cast<const uint8_t*>(bytes_); }
    size_t size() const { return size_; }

  private:
    char* bytes_ = nullptr;
    size_t size_ = 0;
    FILE* file_;
};

bool Compress(const ByteBuffer& data, MemoryStream& out) {
    if (!out.file()) {
        return false;
    }
    int error = BZ_OK;
    BZFILE* stream = BZ2_bzWriteOpen(&error, out.file(), kBlockSize, kVerbosity, kWorkFactor);
    if (error != BZ_OK || !stream) {
        return false;
    }
    bool ok = true;
    for (uint32_t done = 0; ok && done < data.size();) {
        const uint32_t piece = data.size() - done < kWritePiece ? data.size() - done : kWritePiece;
        BZ2_bzWrite(&error, stream, const_cast<uint8_t*>(data.data() + done), static_cast<int>(piece));
        ok = error == BZ_OK;
        done += piece;
    }
    // After a failed write the stream is abandoned, which still releases the compressor.
    BZ2_bzWriteClose(&error, stream, ok ? 0 : 1, nullptr, nullptr);
    return ok && error == BZ_OK;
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
    // Appends a chunk to data; the result is libbz2's status of that read.
    int Read(ByteBuffer& data) {
        const uint32_t start = data.size();
        if (start > UINT32_MAX - kReadChunk) {
            return BZ_MEM_ERROR;  // more than a buffer can hold
        }
        data.Resize(start + kReadChunk);
        int error = BZ_OK;
        const int count = BZ2_bzRead(&error, stream_, data.data() + start, static_cast<int>(kReadChunk));
        const bool gotBytes = (error == BZ_OK || error == BZ_STREAM_END) && count > 0;
        data.Resize(start + (gotBytes ? static_cast<uint32_t>(count) : 0));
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

}  // namespace

SaveStatus SaveLineFile(const char* path, const SerStore& store) {
    if (!path) {
        return kSaveCannotOpen;
    }
    try {
        ByteBuffer data;
        if (!SerializeStore(store, data)) {
            return kSaveCompressorError;
        }
        ReplacementFile file;
        if (!file.Open(path)) {
            return kSaveCannotOpen;
        }
        MemoryStream compressed;
        if (!Compress(data, compressed) || !compressed.Finish()) {
            return kSaveCompressorError;
        }
        if (!file.Write(compressed.bytes(), compressed.size()) || !file.Commit()) {
            return kSaveCompressorError;
        }
        return kSaved;
    } catch (const std::bad_alloc&) {
        return kSaveCompressorError;
    }
}

LoadStatus LoadLineFile(const char* path, SerStore& store) {
    if (!path) {
        return kLoadCannotOpen;
    }
    std::unique_ptr<FILE, FileCloser> file(std::fopen(path, "rbe"));
    if (!file) {
        return kLoadCannotOpen;
    }
    struct stat info {};
    if (fstat(fileno(file.get()), &info) != 0 || S_ISDIR(info.st_mode)) {
        return kLoadCannotOpen;
    }
    try {
        ByteBuffer data;
        {
            BzipReader reader(file.get());
            if (!reader.opened()) {
                return kLoadDecompressorError;
            }
            int status = BZ_OK;
            while (status == BZ_OK) {
                status = reader.Read(data);
            }
            // Anything after the end of the first stream stays unread.
            if (!reader.Close() || status != BZ_STREAM_END) {
                return kLoadDecompressorError;
            }
        }
        // Parsed aside so that running out of memory midway leaves the store as it was.
        SerStore lines;
        const bool wellFormed = ParseLines(data, lines);
        store = std::move(lines);
        return wellFormed ? kLoaded : kLoadMalformed;
    } catch (const std::bad_alloc&) {
        return kLoadDecompressorError;
    }
}

}  // namespace qvlib
