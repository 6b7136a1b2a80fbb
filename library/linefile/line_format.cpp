#include "library/linefile/line_format.h"

#include <algorithm>

#include "library/linefile/byte_stream.h"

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
    const uint64_t needed = (count <= 254 ? 1 : 5) + 1 + uint64_t{count} * (twoBytes ? 2 : 1);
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

SerLine::Argument ReadArgument(ByteReader& reader) {
    const uint32_t count = reader.ReadLength();
    const bool twoBytes = (reader.ReadByte() & 1) != 0;
    // Only as many units as there are bytes for, whatever the count claims (count < 2^28, so twice
    // it still fits).
    const ByteView bytes = reader.Take(twoBytes ? 2 * count : count);
    SerLine::Argument argument;
    if (twoBytes) {
        argument.resize((bytes.size + 1) / 2);
        for (uint32_t i = 0; i < argument.size(); ++i) {
            const uint16_t high = bytes.bytes[2 * i];
            const uint16_t low = 2 * i + 1 < bytes.size ? bytes.bytes[2 * i + 1] : 0;
            argument[i] = static_cast<char16_t>((high << 8) | low);
        }
    } else {
        argument.assign(bytes.bytes, bytes.bytes + bytes.size);
    }
    return argument;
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

SerLine ParseLine(const uint8_t* body, uint32_t size) {
    ByteReader reader(body, size);
    SerLine line;
    while (reader.More()) {
        line.AppendArgument(ReadArgument(reader));
        if (reader.Error()) {
            break;
        }
    }
    return line;
}

}  // namespace qvlib
