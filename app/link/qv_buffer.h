#pragma once

// The main program's byte buffer (1-based indexes) and one packet of the device link.

#include <QMetaType>
#include <QString>
#include <cstdint>
#include <span>
#include <vector>

class QVBuffer {
  public:
    QVBuffer();

    // Grows to the larger of twice the length and 1 when full: capacities 0, 1, 2, 4, 8, ...
    void Append(uint8_t byte);
    // Drops the last byte; the buffer must hold one (a caller's duty, checked by assertion).
    void RemoveAtEnd();
    // Appends array[first..last] in ascending order; nothing when first > last. Indexes outside the
    // array throw std::out_of_range before anything is appended.
    void AppendArray(std::span<const uint8_t> array, int32_t first, int32_t last);
    // Appends the other buffer's bytes; the other buffer must not be this one.
    void AppendBuffer(const QVBuffer& other);
    QVBuffer Clone() const;
    void Clear();

    // The byte at a 1-based index. The index is checked against the storage (0..capacity) only; an
    // index outside it throws std::out_of_range.
    uint8_t data(int32_t index) const;
    void setData(int32_t index, uint8_t value);

    // A copy of the whole storage, indexes 0..capacity; only 1..Length are meaningful.
    std::vector<uint8_t> DataArray() const { return storage_; }
    int32_t Length() const { return length_; }
    int32_t Capacity() const { return static_cast<int32_t>(storage_.size()) - 1; }

    // The bytes in decimal, joined by single spaces; empty for an empty buffer.
    QString ToString() const;

  private:
    std::vector<uint8_t> storage_;  // capacity + 1 elements; element 0 is never used
    int32_t length_ = 0;
};

class QVPacket {
  public:
    QVBuffer& buffer() { return buffer_; }
    const QVBuffer& buffer() const { return buffer_; }
    int32_t Channel() const { return channel_; }
    void SetChannel(int32_t channel) { channel_ = channel; }

    // Hands [channel][payload] to the shared library, which frames and queues it; never waits.
    bool Send() const;

  private:
    int32_t channel_ = 0;
    QVBuffer buffer_;
};

Q_DECLARE_METATYPE(QVPacket)
