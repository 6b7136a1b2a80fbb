#include "library/linefile/line_format.h"

#include <algorithm>
#include <utility>

#include "library/linefile/byte_stream.h"
#include "platform/memory/large_block.h"

namespace qvlib {
namespace {

// Scanned in blocks without an early exit inside one, so that a picture's tens of millions of units
// are read at the memory's pace.
bool NeedsTwoBytes(std::u16string_view units) {
    constexpr size_t kBlock = 4096;
    for (size_t start = 0; start < units.size(); start += kBlock) {
        char16_t high = 0;
        const size_t end = std::min(units.size(), start + kBlock);
        for (size_t i = start; i < end; ++i) {
            high |= units[i];
        }
        if (high > 0xFF) {
            return true;
        }
    }
    return false;
}

void EncodeUnits(std::u16string_view units, bool twoBytes, uint8_t* out) {
    if (twoBytes) {
        for (char16_t unit : units) {
            *out++ = static_cast<uint8_t>(unit >> 8);
            *out++ = static_cast<uint8_t>(unit & 0xFF);
        }
    } else {
        for (char16_t unit : units) {
            *out++ = static_cast<uint8_t>(unit);
        }
    }
}

// Appends the count, the flag byte and room for size bytes of units to a body; where the units go,
// or null when the count reaches the length limit or the body would reach limit bytes.
uint8_t* AppendArgumentRoom(size_t count, bool twoBytes, uint32_t limit, ByteBuffer& body) {
    if (count >= kLengthLimit) {
        return nullptr;
    }
    const auto units = static_cast<uint32_t>(count);
    const uint32_t size = twoBytes ? 2 * units : units;
    // The length form, the flag byte and the units.
    const uint64_t needed = LengthFormSize(units) + 1 + uint64_t{size};
    if (body.size() + needed >= limit) {
        return nullptr;
    }
    ByteWriter writer(body);
    writer.WriteLength(units);
    writer.WriteByte(twoBytes ? 1 : 0);
    const uint32_t start = body.size();
    body.Resize(start + size);
    return body.data() + start;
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

EncodedArgument::EncodedArgument(std::u16string_view units)
    : count_(units.size()), twoBytes_(NeedsTwoBytes(units)) {
    if (Size() > 0) {
        // Left unfilled until the units are written in.
        bytes_.reset(new uint8_t[Size()]);
        qvmem::AdviseLargeBlock(bytes_.get(), Size());
        EncodeUnits(units, twoBytes_, bytes_.get());
    }
}

EncodedArgument::EncodedArgument(const EncodedArgument& other)
    : count_(other.count_), twoBytes_(other.twoBytes_) {
    if (other.bytes_) {
        bytes_.reset(new uint8_t[Size()]);
        std::copy_n(other.bytes_.get(), Size(), bytes_.get());
    }
}

EncodedArgument& EncodedArgument::operator=(const EncodedArgument& other) {
    if (this != &other) {
        *this = EncodedArgument(other);
    }
    return *this;
}

void EncodedArgument::Decode(char16_t* out) const {
    if (twoBytes_) {
        for (size_t i = 0; i < count_; ++i) {
            out[i] = static_cast<char16_t>((bytes_[2 * i] << 8) | bytes_[2 * i + 1]);
        }
    } else {
        std::copy_n(bytes_.get(), count_, out);
    }
}

bool EncodedArgument::AppendTo(uint32_t limit, ByteBuffer& body) const {
    uint8_t* out = AppendArgumentRoom(count_, twoBytes_, limit, body);
    if (out && Size() > 0) {
        std::copy_n(bytes_.get(), Size(), out);
    }
    return out != nullptr;
}

bool AppendArgument(std::u16string_view units, uint32_t limit, ByteBuffer& body) {
    const bool twoBytes = NeedsTwoBytes(units);
    uint8_t* out = AppendArgumentRoom(units.size(), twoBytes, limit, body);
    if (out) {
        EncodeUnits(units, twoBytes, out);
    }
    return out != nullptr;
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
