#include "library/linefile/line_file.h"

#include <bzlib.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <utility>

#include "library/exports/byte_buffer.h"
#include "library/linefile/replacement_file.h"

namespace qvlib {
namespace {

constexpr int kBlockSize = 9;  // 900 k blocks
constexpr int kVerbosity = 2;
constexpr int kWorkFactor = 0;
constexpr uint32_t kReadChunk = 0x8000;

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
    // A store never reaches 2^28 bytes, so it fits the compressor's count.
    if (!data.empty()) {
        BZ2_bzWrite(&error, stream, const_cast<uint8_t*>(data.data()), static_cast<int>(data.size()));
    }
    const bool ok = error == BZ_OK;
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

// The regular file at path (symbolic links followed), open for reading; null for anything else,
// which is refused without opening it: a FIFO would wait for a writer, a device may act on an open.
std::unique_ptr<FILE, FileCloser> OpenRegularForReading(const char* path) {
    struct stat info {};
    if (stat(path, &info) != 0 || !S_ISREG(info.st_mode)) {
        return nullptr;
    }
    // Not waiting even when the file was swapped for a FIFO since.
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        return nullptr;
    }
    const int flags = fcntl(fd, F_GETFL);
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || flags < 0 ||
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        close(fd);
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
        MemoryStream compressed;
        if (!Compress(store.Bytes(), compressed) || !compressed.Finish()) {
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
    const auto file = OpenRegularForReading(path);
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
