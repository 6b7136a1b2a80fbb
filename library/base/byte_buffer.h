#pragma once

#include <cstdint>

namespace qvlib {

// The library's growable byte array. Capacity starts at 16 and doubles, unless asked for exactly;
// it never shrinks, and bytes beyond the old size are not cleared when the buffer grows.
class ByteBuffer {
  public:
    ByteBuffer() = default;
    ByteBuffer(const ByteBuffer& other);
    ByteBuffer& operator=(const ByteBuffer& other);
    ByteBuffer(ByteBuffer&& other) noexcept;
    ByteBuffer& operator=(ByteBuffer&& other) noexcept;
    ~ByteBuffer();

    uint8_t* data() { return block_; }
    const uint8_t* data() const { return block_; }
    uint32_t size() const { return size_; }
    uint32_t capacity() const { return capacity_; }
    bool empty() const { return size_ == 0; }
    uint8_t operator[](uint32_t i) const { return block_[i]; }
    uint8_t& operator[](uint32_t i) { return block_[i]; }

    void Resize(uint32_t n);
    void Push(uint8_t byte);
    void Append(const uint8_t* bytes, uint32_t count);
    void Append(const ByteBuffer& other) { Append(other.data(), other.size()); }
    void AppendRepeated(uint8_t byte, uint32_t count);
    void Push16BigEndian(uint16_t value);
    // The big-endian value at position; a byte beyond size reads as 0.
    uint16_t Read16BigEndian(uint32_t position) const;
    void EraseFront(uint32_t count);
    void Clear() { Resize(0); }
    void Release();
    // Room for n bytes without growing again, and no more, for a caller that knows what will come.
    void ReserveExactly(uint32_t n);

  private:
    void Reserve(uint32_t n);
    void Reallocate(uint32_t capacity);

    uint8_t* block_ = nullptr;
    uint32_t size_ = 0;
    uint32_t capacity_ = 0;
};

}  // namespace qvlib
