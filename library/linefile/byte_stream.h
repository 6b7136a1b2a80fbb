#pragma once

// Sequential reading and writing of the line-file byte format: single bytes, two-byte code units
// (high byte first) and lengths in the length form (v <= 254 is one byte v; larger values are 0xFF
// and then v as 32-bit little-endian).

#include <cstdint>

#include "library/base/byte_buffer.h"

namespace qvlib {

// Lengths of 2^28 or more never occur in a good file; a reader treats them as damage.
constexpr uint32_t kLengthLimit = 1u << 28;

// The bytes the length form of value takes, and the most it takes.
constexpr uint32_t LengthFormSize(uint32_t value) {
    return value <= 254 ? 1 : 5;
}
constexpr uint32_t kLongestLengthForm = 5;

// Writes the length form of value at out, which has room for LengthFormSize(value) bytes.
void PutLength(uint32_t value, uint8_t* out);

// A run of bytes inside a reader's data (no copy).
struct ByteView {
    const uint8_t* bytes = nullptr;
    uint32_t size = 0;
};

// Reads over bytes it does not own. Reading past the end gives zeros and sets the error flag, which
// stays set; nothing read from the data can make the reader allocate.
class ByteReader {
  public:
    ByteReader(const uint8_t* bytes, uint32_t size) : bytes_(bytes), size_(size) {}
    explicit ByteReader(ByteView view) : ByteReader(view.bytes, view.size) {}
    explicit ByteReader(const ByteBuffer& buffer) : ByteReader(buffer.data(), buffer.size()) {}

    bool More() const { return position_ < size_; }
    bool Error() const { return error_; }
    uint32_t Remaining() const { return size_ - position_; }

    uint8_t ReadByte();
    // High byte first; a byte beyond the end reads as 0 and does not set the error flag.
    uint16_t ReadCodeUnit();
    // A value of kLengthLimit or more sets the error flag and reads as 0.
    uint32_t ReadLength();
    // A length, then that many bytes. Only the bytes present are returned: a blob that runs past the
    // end is cut there and sets the error flag. After an error in the length the blob is empty.
    ByteView ReadBlob();
    // Up to count bytes from the position (fewer at the end, without setting the error flag).
    ByteView Take(uint32_t count);

  private:
    const uint8_t* bytes_;
    uint32_t size_;
    uint32_t position_ = 0;
    bool error_ = false;
};

// Appends to a ByteBuffer.
class ByteWriter {
  public:
    explicit ByteWriter(ByteBuffer& buffer) : buffer_(buffer) {}

    void WriteByte(uint8_t value) { buffer_.Push(value); }
    void WriteCodeUnit(uint16_t value) { buffer_.Push16BigEndian(value); }
    void WriteLength(uint32_t value);

  private:
    ByteBuffer& buffer_;
};

}  // namespace qvlib
