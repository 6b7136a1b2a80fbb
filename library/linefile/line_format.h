#pragma once

// The bytes of a line file before compression: lines one after another to the end of the data, each
// the length form of its body's byte count and the body; a body is arguments to its end, each the
// length form of its code-unit count, a flag byte (bit 0 set: two bytes per code unit, high byte
// first; clear: one byte per code unit) and the code units.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "library/base/byte_buffer.h"

namespace qvlib {

class SerLine;

// Appends the line's body to out. False (out then holds part of it) when out would reach limit
// bytes or an argument's count the length limit a reader refuses, so that nothing is ever saved that
// cannot be read back.
bool SerializeLineBody(const SerLine& line, uint32_t limit, ByteBuffer& out);

// The arguments of one line body, read where its bytes lie in a buffer it shares (whose bytes are
// never changed). Damage inside the body only cuts the line short: an argument that runs past the
// body keeps the code units whose bytes are there (a missing low byte reads as 0).
//
// The body is scanned once, when it is taken, for its argument count, where every kStride-th argument
// starts and its longest argument; an argument is then found from the nearest of those starts or
// from the end of the one read last. So a line takes about 4 bytes per kStride arguments beside its
// bytes, whatever they hold, and arguments read in order cost only their own bytes.
class LineBody {
  public:
    LineBody() = default;
    // The body of size bytes at offset in bytes.
    LineBody(std::shared_ptr<const ByteBuffer> bytes, uint32_t offset, uint32_t size);
    LineBody(const LineBody& other);
    LineBody& operator=(const LineBody& other);
    LineBody(LineBody&&) noexcept = default;
    LineBody& operator=(LineBody&&) noexcept = default;

    uint32_t ArgumentCount() const { return count_; }
    // index < ArgumentCount(). Valid until the next call; allocates nothing, as the room for the
    // longest argument is kept from the start.
    const std::u16string& ArgumentAt(uint32_t index) const;
    // index < ArgumentCount(). The argument's code-unit count, and its units written to out (that
    // many) straight from the bytes, for a caller that keeps them in a string of its own.
    uint32_t ArgumentSize(uint32_t index) const;
    void CopyArgument(uint32_t index, char16_t* out) const;

  private:
    static constexpr uint32_t kStride = 64;

    // Where argument index's units lie in the body, and their form.
    struct Units {
        const uint8_t* bytes = nullptr;
        uint32_t size = 0;  // bytes
        bool twoBytes = false;
        uint32_t Count() const { return twoBytes ? (size + 1) / 2 : size; }
    };
    Units Find(uint32_t index) const;

    const uint8_t* Data() const { return bytes_->data() + offset_; }

    std::shared_ptr<const ByteBuffer> bytes_;
    uint32_t offset_ = 0;
    uint32_t size_ = 0;
    uint32_t count_ = 0;
    uint32_t longest_ = 0;          // code units of the longest argument
    std::vector<uint32_t> starts_;  // where argument (k + 1) * kStride starts in the body
    // The argument read last, and where the one after it starts.
    mutable std::u16string argument_;
    mutable uint32_t nextIndex_ = 0;
    mutable uint32_t nextStart_ = 0;
};

}  // namespace qvlib
