/*
 * Reads the line-file byte form over bytes it does not own and appends it through ByteWriter.
 * ReadLength and ReadBlob build on ReadByte and Take, so a short or damaged input sets the error
 * flag, which stays set, and later reads give zeros or cut views.
 */
#include "library/linefile/byte_stream.h"

namespace qvlib {

uint8_t ByteReader::ReadByte() {
    if (position_ >= size_) {
        error_ = true;
        return 0;
    }
    return bytes_[position_++];
}

uint16_t ByteReader::ReadCodeUnit() {
    const uint16_t high = position_ < size_ ? bytes_[position_] : 0;
    const uint16_t low = Remaining() > 1 ? bytes_[position_ + 1] : 0;
    // With a single byte left, the unit reads as high << 8 and the position moves to the end. With
    // exactly two left, size_ equals the position plus two.
    position_ = Remaining() > 2 ? position_ + 2 : size_;
    return static_cast<uint16_t>((high << 8) | low);
}

uint32_t ByteReader::ReadLength() {
    const uint8_t first = ReadByte();
    if (first < 0xFF) {
        return first;
    }
    uint32_t value = 0;
    // Four bytes, least significant first; for example FF 00 01 00 00 reads as 256.
    for (int shift = 0; shift < 32; shift += 8) {
        value |= uint32_t{ReadByte()} << shift;
    }
    if (value >= kLengthLimit) {
        error_ = true;
        return 0;
    }
    return value;
}

ByteView ByteReader::ReadBlob() {
    const uint32_t length = ReadLength();
    if (error_) {
        return {};
    }
    if (length > Remaining()) {
        error_ = true;
    }
    return Take(length);
}

ByteView ByteReader::Take(uint32_t count) {
    if (count > Remaining()) {
        count = Remaining();
    }
    ByteView view{bytes_ + position_, count};
    position_ += count;
    return view;
}

void PutLength(uint32_t value, uint8_t* out) {
    if (value <= 254) {
        out[0] = static_cast<uint8_t>(value);
        return;
    }
    out[0] = 0xFF;
    for (int i = 0; i < 4; ++i) {
        out[1 + i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

void ByteWriter::WriteLength(uint32_t value) {
    uint8_t form[kLongestLengthForm];
    PutLength(value, form);
    buffer_.Append(form, LengthFormSize(value));
}

}  // namespace qvlib
