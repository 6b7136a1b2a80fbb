#include "library/linefile/line_store.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "library/linefile/byte_stream.h"
#include "library/linefile/line_format.h"

namespace qvlib {

void SerLine::SetArgument(size_t index, std::u16string_view value) {
    if (IsRead()) {
        // Built aside, so that running out of memory leaves the line as it was.
        std::vector<EncodedArgument> arguments;
        arguments.reserve(body_.ArgumentCount());
        for (uint32_t i = 0; i < body_.ArgumentCount(); ++i) {
            arguments.emplace_back(body_.ArgumentAt(i));
        }
        arguments_ = std::move(arguments);
        body_ = LineBody();
    }
    EncodedArgument encoded(value);
    if (arguments_.size() <= index) {
        arguments_.resize(index + 1);
    }
    arguments_[index] = std::move(encoded);
}

void SerLine::CopyArgument(size_t index, char16_t* out) const {
    if (IsRead()) {
        body_.CopyArgument(static_cast<uint32_t>(index), out);
    } else {
        arguments_[index].Decode(out);
    }
}

bool SerLine::SerializeBody(uint32_t limit, ByteBuffer& out) const {
    if (IsRead()) {
        for (uint32_t a = 0; a < body_.ArgumentCount(); ++a) {
            if (!AppendArgument(body_.ArgumentAt(a), limit, out)) {
                return false;
            }
        }
        return true;
    }
    return std::all_of(arguments_.begin(), arguments_.end(),
                       [&](const EncodedArgument& argument) { return argument.AppendTo(limit, out); });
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
            line.SerializeBody(kMaxBytes + kLongestLengthForm, bytes) && lines_.size() < kMaxLines;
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
    while (count > 0) {
        // Taken up to the end of the line being read, so that room for the next line is made once
        // its own length is known.
        uint32_t part = count;
        if (lineEnd_ > data.size()) {
            part = std::min(part, lineEnd_ - data.size());
        }
        MakeRoom(bytes, part);
        data.Append(bytes, part);
        bytes += part;
        count -= part;
        if (!IndexLines()) {
            return false;
        }
    }
    return true;
}

void SerStore::MakeRoom(const uint8_t* bytes, uint32_t count) {
    ByteBuffer& data = *bytes_;
    const uint32_t needed = data.size() + count;
    if (needed <= data.capacity()) {
        return;
    }
    // A line of tens of megabytes (a picture) gets its room at once, from the length it states, rather
    // than through copy after copy of a doubling buffer. Lengths are below 2^28, so no sum overflows.
    uint64_t stated = lineEnd_ > data.size() ? lineEnd_ : 0;
    if (stated == 0 && scanned_ == data.size()) {
        ByteReader reader(bytes, count);
        const uint32_t length = reader.ReadLength();
        if (!reader.Error()) {
            stated = uint64_t{data.size()} + (count - reader.Remaining()) + length;
        }
    }
    const uint64_t doubled = std::min<uint64_t>(uint64_t{data.capacity()} * 2, kMaxBytes);
    const uint64_t room = std::max({uint64_t{needed}, std::min<uint64_t>(stated, kMaxBytes), doubled});
    try {
        data.ReserveExactly(static_cast<uint32_t>(room));
    } catch (const std::bad_alloc&) {
        // A stated length may lie: then the room grows only as the bytes come.
    }
}

bool SerStore::IndexLines() {
    // Index every line now whole, so that a flood of lines is refused as soon as it passes the cap.
    // A line still incomplete costs one failed length read per call.
    const ByteBuffer& data = *bytes_;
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
    // Where the incomplete line says it ends, once its length form is whole.
    ByteReader reader(data.data() + scanned_, data.size() - scanned_);
    const uint32_t length = reader.ReadLength();
    lineEnd_ = reader.Error() ? 0 : data.size() - reader.Remaining() + length;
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
