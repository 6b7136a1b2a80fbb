#pragma once

// The lines of a line file and the line being built or read.

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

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

// An ordered list of lines.
class SerStore {
  public:
    size_t LineCount() const { return lines_.size(); }
    const SerLine& LineAt(size_t index) const { return lines_[index]; }
    void AppendLine(SerLine line) { lines_.push_back(std::move(line)); }
    void Clear() { lines_.clear(); }

  private:
    std::vector<SerLine> lines_;
};

}  // namespace qvlib
