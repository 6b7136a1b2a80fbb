#pragma once

// The lines of a line file and the line being built or read.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "library/base/byte_buffer.h"
#include "library/linefile/line_format.h"

namespace qvlib {

// One line: an ordered list of arguments, each any run of 16-bit code units (0 included). A line
// being built holds its arguments as a line body holds them; a line read from a store reads them
// where its bytes lie, so that it takes little more memory than those bytes, until it is changed.
class SerLine {
  public:
    SerLine() = default;
    explicit SerLine(LineBody body) : body_(std::move(body)) {}

    size_t ArgumentCount() const { return IsRead() ? body_.ArgumentCount() : arguments_.size(); }
    // The argument's code-unit count, and its units written to out (that many), with no copy kept
    // in the line.
    size_t ArgumentSize(size_t index) const {
        return IsRead() ? body_.ArgumentSize(static_cast<uint32_t>(index)) : arguments_[index].Count();
    }
    void CopyArgument(size_t index, char16_t* out) const;
    // Grows the line with empty arguments up to index + 1, then replaces argument index. A read line
    // first takes its arguments as a line being built holds them.
    void SetArgument(size_t index, std::u16string_view value);
    void Clear() {
        arguments_.clear();
        body_ = LineBody();
    }
    // Appends the line's body to out. False (out then holds part of it) when out would reach limit
    // bytes or an argument's count the length limit a reader refuses, so that nothing is ever saved
    // that cannot be read back.
    bool SerializeBody(uint32_t limit, ByteBuffer& out) const;

  private:
    // A read line without arguments is the same as an empty line being built.
    bool IsRead() const { return body_.ArgumentCount() > 0; }

    std::vector<EncodedArgument> arguments_;  // empty while the line is read in place
    LineBody body_;
};

// An ordered list of lines, held as the line bytes of a file (before compression) and where each
// line starts in them, so that a store never takes much more memory than its file's bytes, however
// many lines or arguments they hold. A line read from the store shares these bytes, which never change
// once stored (a store only appends), so it stays as it was when the store is cleared or replaced.
class SerStore {
  public:
    // No document comes near these; a file beyond them is refused, and the writer never makes one.
    static constexpr uint32_t kMaxBytes = 1u << 28;
    static constexpr uint32_t kMaxLines = 1u << 22;

    SerStore() = default;
    // Not copied: two stores would append to the same bytes.
    SerStore(const SerStore&) = delete;
    SerStore& operator=(const SerStore&) = delete;
    SerStore(SerStore&&) noexcept = default;
    SerStore& operator=(SerStore&&) noexcept = default;

    size_t LineCount() const { return lines_.size(); }
    SerLine LineAt(size_t index) const;
    // Appends the line's bytes. A line that would take the store to kMaxBytes bytes or beyond
    // kMaxLines lines is not stored and leaves the store too large to save.
    void AppendLine(const SerLine& line);
    bool TooLarge() const { return tooLarge_; }
    void Clear();

    // The line bytes of the whole store.
    const ByteBuffer& Bytes() const;

    // Building a store from a file's line bytes as they arrive, into an empty store: false once the
    // bytes reach kMaxBytes or hold more than kMaxLines lines (the store is then to be dropped).
    bool AppendFileBytes(const uint8_t* bytes, uint32_t count);
    // After the last bytes: false when they do not end with a whole line. The store then holds the
    // lines before the damage and, last, the damaged line as far as its bytes go.
    bool FinishFileBytes();

  private:
    bool AddLine(uint32_t start);
    ByteBuffer& WritableBytes();
    // Room for count more file bytes (the next ones, at bytes) and, when known, the rest of their line.
    void MakeRoom(const uint8_t* bytes, uint32_t count);
    // Indexes the lines now whole; false past kMaxLines.
    bool IndexLines();

    std::shared_ptr<ByteBuffer> bytes_;  // none until the first bytes
    std::vector<uint32_t> lines_;        // where each line's length form starts
    uint32_t scanned_ = 0;               // where the next line not yet indexed starts
    uint32_t lineEnd_ = 0;               // where that line says it ends; 0 while unknown
    bool tooLarge_ = false;
};

}  // namespace qvlib
