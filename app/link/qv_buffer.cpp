/*
 * Keeps bytes at indexes 1 to Length in a vector one element longer than the capacity, so a
 * 1-based index maps straight to a vector slot and slot 0 stays unused. Append doubles the
 * capacity when full, and every append path goes through it. QVPacket::Send hands the bytes to the
 * library starting at slot 1.
 */
#include "app/link/qv_buffer.h"

#include <QStringList>
#include <limits>
#include <stdexcept>

#include "app/core/qv_debug.h"
#include "app/qvlib/qvlib.h"

QVBuffer::QVBuffer() : storage_(1, 0) {}

void QVBuffer::Append(uint8_t byte) {
    if (length_ == Capacity()) {
        // For length 0 the doubling would give 0, so the floor of 1 lets the first byte fit; a
        // length of 4 grows to 8.
        const int64_t grown = std::max<int64_t>(2 * static_cast<int64_t>(length_), 1);
        if (grown > std::numeric_limits<int32_t>::max()) {
            throw std::overflow_error("byte buffer overflow");
        }
        // One more element than the new capacity keeps slot 0 outside the capacity.
        storage_.resize(static_cast<size_t>(grown) + 1, 0);
    }
    ++length_;
    // The length is raised first because the new byte goes into the 1-based slot equal to the new
    // length.
    storage_[static_cast<size_t>(length_)] = byte;
}

void QVBuffer::RemoveAtEnd() {
    QVDebug::Assert(length_ >= 1);
    --length_;
}

void QVBuffer::AppendArray(std::span<const uint8_t> array, int32_t first, int32_t last) {
    if (first > last) {
        return;
    }
    // Only reached when first <= last, so checking first below 0 and last past the end covers
    // every index in between.
    if (first < 0 || static_cast<size_t>(last) >= array.size()) {
        throw std::out_of_range("array index out of range");
    }
    for (int32_t i = first; i <= last; ++i) {
        Append(array[static_cast<size_t>(i)]);
    }
}

void QVBuffer::AppendBuffer(const QVBuffer& other) {
    QVDebug::Assert(&other != this);
    const int32_t count = other.length_;
    for (int32_t i = 1; i <= count; ++i) {
        Append(other.storage_[static_cast<size_t>(i)]);
    }
}

QVBuffer QVBuffer::Clone() const {
    QVBuffer copy;
    copy.AppendBuffer(*this);
    return copy;
}

void QVBuffer::Clear() {
    storage_.assign(1, 0);
    length_ = 0;
}

uint8_t QVBuffer::data(int32_t index) const {
    // Index 0 and slots past Length but within the capacity pass this check; they read the padding
    // left by growth.
    if (index < 0 || index > Capacity()) {
        throw std::out_of_range("buffer index out of range");
    }
    return storage_[static_cast<size_t>(index)];
}

void QVBuffer::setData(int32_t index, uint8_t value) {
    if (index < 0 || index > Capacity()) {
        throw std::out_of_range("buffer index out of range");
    }
    storage_[static_cast<size_t>(index)] = value;
}

QString QVBuffer::ToString() const {
    QStringList numbers;
    for (int32_t i = 1; i <= length_; ++i) {
        numbers << QString::number(storage_[static_cast<size_t>(i)]);
    }
    return numbers.join(QLatin1Char(' '));
}

bool QVPacket::Send() const {
    if (buffer_.Length() >= 1) {
        const std::vector<uint8_t> bytes = buffer_.DataArray();
        // Slot 1 is the first payload byte, so the library gets exactly Length bytes without slot
        // 0.
        return QVLib::SendPacket(channel_, &bytes[1], buffer_.Length()) != 0;
    }
    // An empty packet still goes out, with a null pointer and a count of zero.
    return QVLib::SendPacket(channel_, nullptr, 0) != 0;
}
