#pragma once

// The bytes of a line file before compression: lines one after another to the end of the data, each
// the length form of its body's byte count and the body; a body is arguments to its end, each the
// length form of its code-unit count, a flag byte (bit 0 set: two bytes per code unit, high byte
// first; clear: one byte per code unit) and the code units.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "library/base/byte_buffer.h"

namespace qvlib {

// One argument's code units as a line body holds them: one byte each, or two (high byte first) when
// any unit is above 255. A line being built keeps its arguments so, which takes half the memory of
// the units themselves for a picture's text and leaves nothing to convert when the line is stored.
class EncodedArgument {
  public:
    EncodedArgument() = default;
    explicit EncodedArgument(std::u16string_view units);
    EncodedArgument(const EncodedArgument& other);
    EncodedArgument& operator=(const EncodedArgument& other);
    EncodedArgument(EncodedArgument&&) noexcept = default;
    EncodedArgument& operator=(EncodedArgument&&) noexcept = default;

    size_t Count() const { return count_; }
    // Writes the Count() code units to out.
    void Decode(char16_t* out) const;
    // Appends the argument (its count, flag byte and units) to a body. False when its count reaches
    // the length limit or the body would reach limit bytes.
    bool AppendTo(uint32_t limit, ByteBuffer& body) const;

  private:
    size_t Size() const { return twoBytes_ ? 2 * count_ : count_; }

    std::unique_ptr<uint8_t[]> bytes_;
    size_t count_ = 0;
    bool twoBytes_ = false;
};

// Appends units as one argument to a body, as EncodedArgument::AppendTo would.
bool AppendArgument(std::u16string_view units, uint32_t limit, ByteBuffer& body);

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
