#include "library/linefile/line_format.h"

#include <algorithm>
#include <utility>

#include "library/linefile/byte_stream.h"
#include "library/linefile/line_store.h"

namespace qvlib {
namespace {

bool NeedsTwoBytes(const SerLine::Argument& argument) {
    return std::any_of(argument.begin(), argument.end(), [](char16_t unit) { return unit > 0xFF; });
}

// Appends one argument to a line body; false when its count reaches the length limit or the body
// would reach limit bytes.
bool SerializeArgument(const SerLine::Argument& argument, uint32_t limit, ByteBuffer& body) {
    if (argument.size() >= kLengthLimit) {
        return false;
    }
    const auto count = static_cast<uint32_t>(argument.size());
    const bool twoBytes = NeedsTwoBytes(argument);
    // The length form, the flag byte and the units.
    const uint64_t needed = LengthFormSize(count) + 1 + uint64_t{count} * (twoBytes ? 2 : 1);
    if (body.size() + needed >= limit) {
        return false;
    }
    ByteWriter writer(body);
    writer.WriteLength(count);
    writer.WriteByte(twoBytes ? 1 : 0);
    // Written in place: the units are the bulk of every file.
    const uint32_t start = body.size();
    body.Resize(start + (twoBytes ? 2 * count : count));
    uint8_t* out = body.data() + start;
    for (char16_t unit : argument) {
        if (twoBytes) {
            *out++ = static_cast<uint8_t>(unit >> 8);
        }
        *out++ = static_cast<uint8_t>(unit & 0xFF);
    }
    return true;
}

// The code units of one argument as they lie in a body.
struct ArgumentUnits {
    ByteView bytes;
    bool twoBytes = false;

    uint32_t Count() const { return twoBytes ? (bytes.size + 1) / 2 : bytes.size; }
};

// The argument at the reader's position, which moves past it. Only as many units as there are bytes
// for, whatever the count claims (count < 2^28, so twice it still fits).
ArgumentUnits NextArgument(ByteReader& reader) {
    const uint32_t count = reader.ReadLength();
    const bool twoBytes = (reader.ReadByte() & 1) != 0;
    return {reader.Take(twoBytes ? 2 * count : count), twoBytes};
}

// Writes the units' Count() code units to out.
void DecodeUnits(const uint8_t* bytes, uint32_t size, bool twoBytes, char16_t* out) {
    if (twoBytes) {
        const uint32_t count = (size + 1) / 2;
        for (uint32_t i = 0; i < count; ++i) {
            const uint16_t high = bytes[2 * i];
            const uint16_t low = 2 * i + 1 < size ? bytes[2 * i + 1] : 0;
            out[i] = static_cast<char16_t>((high << 8) | low);
        }
    } else {
        std::copy(bytes, bytes + size, out);
    }
}

}  // namespace

bool SerializeLineBody(const SerLine& line, uint32_t limit, ByteBuffer& out) {
    for (size_t a = 0; a < line.ArgumentCount(); ++a) {
        if (!SerializeArgument(line.ArgumentAt(a), limit, out)) {
            return false;
        }
    }
    return true;
}

LineBody::LineBody(std::shared_ptr<const ByteBuffer> bytes, uint32_t offset, uint32_t size)
    : bytes_(std::move(bytes)), offset_(offset), size_(size) {
    // Arguments to the end of the body, the last being the one whose bytes ran out.
    ByteReader reader(Data(), size_);
    while (reader.More()) {
        if (count_ > 0 && count_ % kStride == 0) {
            starts_.push_back(size_ - reader.Remaining());
        }
        longest_ = std::max(longest_, NextArgument(reader).Count());
        ++count_;
        if (reader.Error()) {
            break;
        }
    }
    argument_.reserve(longest_);
}

LineBody::LineBody(const LineBody& other)
    : bytes_(other.bytes_),
      offset_(other.offset_),
      size_(other.size_),
      count_(other.count_),
      longest_(other.longest_),
      starts_(other.starts_),
      nextIndex_(other.nextIndex_),
      nextStart_(other.nextStart_) {
    argument_.reserve(longest_);
}

LineBody& LineBody::operator=(const LineBody& other) {
    if (this != &other) {
        *this = LineBody(other);
    }
    return *this;
}

LineBody::Units LineBody::Find(uint32_t index) const {
    uint32_t at = index - index % kStride;
    uint32_t start = at == 0 ? 0 : starts_[at / kStride - 1];
    if (nextIndex_ >= at && nextIndex_ <= index) {
        at = nextIndex_;
        start = nextStart_;
    }
    ByteReader reader(Data() + start, size_ - start);
    for (; at < index; ++at) {
        NextArgument(reader);
    }
    const ArgumentUnits units = NextArgument(reader);
    nextIndex_ = index + 1;
    nextStart_ = size_ - reader.Remaining();
    return Units{units.bytes.bytes, units.bytes.size, units.twoBytes};
}

const std::u16string& LineBody::ArgumentAt(uint32_t index) const {
    // Allocates nothing when the string has room for the units.
    const Units units = Find(index);
    argument_.resize(units.Count());
    DecodeUnits(units.bytes, units.size, units.twoBytes, argument_.data());
    return argument_;
}

uint32_t LineBody::ArgumentSize(uint32_t index) const {
    return Find(index).Count();
}

void LineBody::CopyArgument(uint32_t index, char16_t* out) const {
    const Units units = Find(index);
    DecodeUnits(units.bytes, units.size, units.twoBytes, out);
}

}  // namespace qvlib
