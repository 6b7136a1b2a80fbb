#include "library/linefile/line_format.h"

#include <algorithm>

#include "library/linefile/byte_stream.h"

namespace qvlib {
namespace {

bool NeedsTwoBytes(const SerLine::Argument& argument) {
    return std::any_of(argument.begin(), argument.end(), [](char16_t unit) { return unit > 0xFF; });
}

// Appends one argument to a line body; false when its count reaches the length limit.
bool SerializeArgument(const SerLine::Argument& argument, ByteBuffer& body) {
    if (argument.size() >= kLengthLimit) {
        return false;
    }
    const auto count = static_cast<uint32_t>(argument.size());
    const bool twoBytes = NeedsTwoBytes(argument);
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

bool SerializeStore(const SerStore& store, ByteBuffer& out) {
    ByteWriter writer(out);
    ByteBuffer body;  // reused for every line; it keeps its capacity
    for (size_t i = 0; i < store.LineCount(); ++i) {
        const SerLine& line = store.LineAt(i);
        body.Clear();
        for (size_t a = 0; a < line.ArgumentCount(); ++a) {
            if (!SerializeArgument(line.ArgumentAt(a), body) || body.size() >= kLengthLimit) {
                return false;
            }
        }
        writer.WriteBlob(body);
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

bool ParseLines(const ByteBuffer& data, SerStore& store) {
    store.Clear();
    ByteReader reader(data);
    while (!reader.Error() && reader.More()) {
        const ByteView body = reader.ReadBlob();
        store.AppendLine(ParseLine(body.bytes, body.size));
    }
    return !reader.Error();
}

}  // namespace qvlib
