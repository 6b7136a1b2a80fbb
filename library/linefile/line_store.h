#pragma once

// The lines of a line file and the line being built or read.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "library/exports/byte_buffer.h"

namespace qvlib {

// One line: an ordered list of arguments, each any run of 16-bit code units (0 included).
class SerLine {
  public:
    using Argument = std::u16string;

    size_t ArgumentCount() const { return arguments_.size(); }
    const Argument& ArgumentAt(size_t index) const { return arguments_[index]; }
    // Grows the line with empty arguments up to index + 1, then replaces argument index.
    void SetArgument(size_t index, Argument value) {
        if (arguments_.size() <= index) {
            arguments_.resize(index + 1);
        }
        arguments_[index] = std::move(value);
    }
    void AppendArgument(Argument value) { arguments_.push_back(std::move(value)); }
    void Clear() { arguments_.clear(); }

    friend bool operator==(const SerLine&, const SerLine&) = default;

  private:
    std::vector<Argument> arguments_;
};

// An ordered list of lines, held as the line bytes of a file (before compression) and where each
// line starts in them, so that a store never takes much more memory than its file's bytes, however
// many lines or arguments they hold. A line is parsed when it is asked for.
class SerStore {
  public:
    // No document comes near these; a file beyond them is refused, and the writer never makes one.
    static constexpr uint32_t kMaxBytes = 1u << 28;
    static constexpr uint32_t kMaxLines = 1u << 22;

    size_t LineCount() const { return lines_.size(); }
    SerLine LineAt(size_t index) const;
    // Appends the line's bytes. A line that would take the store to kMaxBytes bytes or beyond
    // kMaxLines lines is not stored and leaves the store too large to save.
    void AppendLine(const SerLine& line);
    bool TooLarge() const { return tooLarge_; }
    void Clear();

    // The line bytes of the whole store.
    const ByteBuffer& Bytes() const { return bytes_; }

    // Building a store from a file's line bytes as they arrive, into an empty store: false once the
    // bytes reach kMaxBytes or hold more than kMaxLines lines (the store is then to be dropped).
    bool AppendFileBytes(const uint8_t* bytes, uint32_t count);
    // After the last bytes: false when they do not end with a whole line. The store then holds the
    // lines before the damage and, last, the damaged line as far as its bytes go.
    bool FinishFileBytes();

  private:
    bool AddLine(uint32_t start);

    ByteBuffer bytes_;
    std::vector<uint32_t> lines_;  // where each line's length form starts
    uint32_t scanned_ = 0;         // where the next line not yet indexed starts
    bool tooLarge_ = false;
};

}  // namespace qvlib
