#include "library/linefile/line_store.h"

#include <cstring>

#include "library/linefile/byte_stream.h"
#include "library/linefile/line_format.h"

namespace qvlib {

SerLine SerStore::LineAt(size_t index) const {
    // A damaged last line reads as it did when it was loaded: as far as its bytes go.
    ByteReader reader(bytes_.data() + lines_[index], bytes_.size() - lines_[index]);
    const ByteView body = reader.ReadBlob();
    return ParseLine(body.bytes, body.size);
}

void SerStore::AppendLine(const SerLine& line) {
    if (tooLarge_) {
        return;
    }
    // The body goes after room for the longest length form, which moves up when it is shorter.
    constexpr uint32_t kLongForm = 5;
    const uint32_t start = bytes_.size();
    try {
        bytes_.Resize(start + kLongForm);
        const bool fits = SerializeLineBody(line, kMaxBytes + kLongForm, bytes_) && lines_.size() < kMaxLines;
        const uint32_t body = bytes_.size() - start - kLongForm;
        const uint32_t header = body <= 254 ? 1 : kLongForm;
        if (!fits || uint64_t{start} + header + body >= kMaxBytes) {
            bytes_.Resize(start);
            tooLarge_ = true;
            return;
        }
        uint8_t* out = bytes_.data() + start;
        if (header == 1) {
            out[0] = static_cast<uint8_t>(body);
            std::memmove(out + 1, out + kLongForm, body);
            bytes_.Resize(start + 1 + body);
        } else {
            out[0] = 0xFF;
            for (int i = 0; i < 4; ++i) {
                out[1 + i] = static_cast<uint8_t>(body >> (8 * i));
            }
        }
        lines_.push_back(start);
    } catch (...) {
        bytes_.Resize(start);  // out of memory: the store stays as it was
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
    if (tooLarge_ || count >= kMaxBytes - bytes_.size()) {
        tooLarge_ = true;
        return false;
    }
    bytes_.Append(bytes, count);
    // Index every line now whole, so that a flood of lines is refused as soon as it passes the cap.
    // A line still incomplete costs one failed length read per call.
    while (scanned_ < bytes_.size()) {
        ByteReader reader(bytes_.data() + scanned_, bytes_.size() - scanned_);
        reader.ReadBlob();
        if (reader.Error()) {
            break;
        }
        if (!AddLine(scanned_)) {
            return false;
        }
        scanned_ = bytes_.size() - reader.Remaining();
    }
    return true;
}

bool SerStore::FinishFileBytes() {
    // What is left is at most one line, damaged: cut by the end of the data or with a length no file
    // holds.
    ByteReader reader(bytes_.data() + scanned_, bytes_.size() - scanned_);
    while (!tooLarge_ && !reader.Error() && reader.More()) {
        const uint32_t start = bytes_.size() - reader.Remaining();
        reader.ReadBlob();
        AddLine(start);
    }
    scanned_ = bytes_.size();
    return !reader.Error();
}

}  // namespace qvlib
