#include "library/linefile/line_store.h"

#include <algorithm>
#include <cstring>

#include "library/linefile/byte_stream.h"
#include "library/linefile/line_format.h"

namespace qvlib {

void SerLine::SetArgument(size_t index, Argument value) {
    if (IsRead()) {
        // Built aside, so that running out of memory leaves the line as it was.
        std::vector<Argument> arguments;
        arguments.reserve(body_.ArgumentCount());
        for (uint32_t i = 0; i < body_.ArgumentCount(); ++i) {
            arguments.push_back(body_.ArgumentAt(i));
        }
        arguments_ = std::move(arguments);
        body_ = LineBody();
    }
    if (arguments_.size() <= index) {
        arguments_.resize(index + 1);
    }
    arguments_[index] = std::move(value);
}

void SerLine::CopyArgument(size_t index, char16_t* out) const {
    if (IsRead()) {
        body_.CopyArgument(static_cast<uint32_t>(index), out);
    } else {
        std::copy(arguments_[index].begin(), arguments_[index].end(), out);
    }
}

SerLine SerStore::LineAt(size_t index) const {
    // A damaged last line reads as it did when it was loaded: as far as its bytes go.
    const ByteBuffer& bytes = *bytes_;
    ByteReader reader(bytes.data() + lines_[index], bytes.size() - lines_[index]);
    const ByteView body = reader.ReadBlob();
    if (body.size == 0) {
        return SerLine();
    }
    return SerLine(LineBody(bytes_, static_cast<uint32_t>(body.bytes - bytes.data()), body.size));
}

const ByteBuffer& SerStore::Bytes() const {
    static const ByteBuffer none;
    return bytes_ ? *bytes_ : none;
}

ByteBuffer& SerStore::WritableBytes() {
    if (!bytes_) {
        bytes_ = std::make_shared<ByteBuffer>();
    }
    return *bytes_;
}

void SerStore::AppendLine(const SerLine& line) {
    if (tooLarge_) {
        return;
    }
    // The body goes after room for the longest length form, which moves up when it is shorter.
    ByteBuffer& bytes = WritableBytes();
    const uint32_t start = bytes.size();
    try {
        bytes.Resize(start + kLongestLengthForm);
        const bool fits =
            SerializeLineBody(line, kMaxBytes + kLongestLengthForm, bytes) && lines_.size() < kMaxLines;
        const uint32_t body = bytes.size() - start - kLongestLengthForm;
        const uint32_t header = LengthFormSize(body);
        if (!fits || uint64_t{start} + header + body >= kMaxBytes) {
            bytes.Resize(start);
            tooLarge_ = true;
            return;
        }
        uint8_t* out = bytes.data() + start;
        if (header < kLongestLengthForm) {
            std::memmove(out + header, out + kLongestLengthForm, body);
            bytes.Resize(start + header + body);
        }
        PutLength(body, out);
        lines_.push_back(start);
    } catch (...) {
        bytes.Resize(start);  // out of memory: the store stays as it was
        throw;
    }
}

void SerStore::Clear() {
    *this = SerStore();
}

bool SerStore::AddLine(uint32_t start) {
    if (lines_.size() >= kMaxLines) {
        tooLarge_ = true;
        return false;
    }
    lines_.push_back(start);
    return true;
}

bool SerStore::AppendFileBytes(const uint8_t* bytes, uint32_t count) {
    if (tooLarge_ || count >= kMaxBytes - Bytes().size()) {
        tooLarge_ = true;
        return false;
    }
    ByteBuffer& data = WritableBytes();
    data.Append(bytes, count);
    // Index every line now whole, so that a flood of lines is refused as soon as it passes the cap.
    // A line still incomplete costs one failed length read per call.
    while (scanned_ < data.size()) {
        ByteReader reader(data.data() + scanned_, data.size() - scanned_);
        reader.ReadBlob();
        if (reader.Error()) {
            break;
        }
        if (!AddLine(scanned_)) {
            return false;
        }
        scanned_ = data.size() - reader.Remaining();
    }
    return true;
}

bool SerStore::FinishFileBytes() {
    // What is left is at most one line, damaged: cut by the end of the data or with a length no file
    // holds.
    const ByteBuffer& data = Bytes();
    ByteReader reader(data.data() + scanned_, data.size() - scanned_);
    while (!tooLarge_ && !reader.Error() && reader.More()) {
        const uint32_t start = data.size() - reader.Remaining();
        reader.ReadBlob();
        AddLine(start);
    }
    scanned_ = data.size();
    return !reader.Error();
}

}  // namespace qvlib
