/*
 * Implements ByteBuffer over one heap block of capacity_ bytes, of which the first size_ are in
 * use. Growth goes through Reserve, which doubles from 16, or ReserveExactly, and then Reallocate,
 * which copies the used bytes into a new block and frees the old one. Only Release and move
 * assignment give up a block. Append and AppendRepeated throw std::bad_alloc when the 32-bit size
 * would overflow.
 */
#include "library/base/byte_buffer.h"

#include <cstring>
#include <new>
#include <utility>

#include "platform/memory/large_block.h"

namespace qvlib {

// Copies through Append, so the copy gets the doubled capacity, e.g. 16 for 5 bytes, not the
// source's capacity; an empty source gives no block.
ByteBuffer::ByteBuffer(const ByteBuffer& other) {
    Append(other.data(), other.size());
}

ByteBuffer& ByteBuffer::operator=(const ByteBuffer& other) {
    if (this != &other) {
        // Resize keeps the existing block when it is large enough, and bytes beyond the source's
        // size keep whatever they held.
        Resize(other.size_);
        if (other.size_ != 0) {
            std::memcpy(block_, other.block_, other.size_);
        }
    }
    return *this;
}

ByteBuffer::ByteBuffer(ByteBuffer&& other) noexcept
    : block_(std::exchange(other.block_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

ByteBuffer& ByteBuffer::operator=(ByteBuffer&& other) noexcept {
    if (this != &other) {
        delete[] block_;
        block_ = std::exchange(other.block_, nullptr);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
    }
    return *this;
}

ByteBuffer::~ByteBuffer() {
    delete[] block_;
}

void ByteBuffer::Reserve(uint32_t n) {
    if (capacity_ >= n) {
        return;
    }
    uint64_t capacity = capacity_;
    while (capacity < n) {
        // Doubling from 0 goes to 16 first, e.g. n = 1000 from empty walks 16, 32, ..., 1024; the
        // 64-bit counter keeps the doubling from wrapping.
        capacity = capacity * 2 > 16 ? capacity * 2 : 16;
    }
    // Only a request past 2^31 can overshoot 32 bits.
    if (capacity > UINT32_MAX) {
        capacity = UINT32_MAX;
    }
    Reallocate(static_cast<uint32_t>(capacity));
}

void ByteBuffer::ReserveExactly(uint32_t n) {
    if (capacity_ < n) {
        Reallocate(n);
    }
}

void ByteBuffer::Reallocate(uint32_t capacity) {
    // Bytes past size_ in the new block are left uninitialised.
    auto* block = new uint8_t[capacity];
    qvmem::AdviseLargeBlock(block, capacity);
    if (size_ != 0) {
        std::memcpy(block, block_, size_);
    }
    delete[] block_;
    block_ = block;
    capacity_ = capacity;
}

void ByteBuffer::Resize(uint32_t n) {
    Reserve(n);
    size_ = n;
}

void ByteBuffer::Push(uint8_t byte) {
    Reserve(size_ + 1);
    block_[size_++] = byte;
}

void ByteBuffer::Append(const uint8_t* bytes, uint32_t count) {
    if (count == 0) {
        return;
    }
    if (size_ > UINT32_MAX - count) {
        throw std::bad_alloc();
    }
    // bytes may point into this buffer, so copy through an offset when it does.
    const bool inside = block_ && bytes >= block_ && bytes < block_ + capacity_;
    // The offset is taken before Reserve because Reallocate frees the old block and bytes would
    // then dangle; memmove also covers a source that overlaps the destination.
    const uint32_t offset = inside ? static_cast<uint32_t>(bytes - block_) : 0;
    Reserve(size_ + count);
    std::memmove(block_ + size_, inside ? block_ + offset : bytes, count);
    size_ += count;
}

void ByteBuffer::AppendRepeated(uint8_t byte, uint32_t count) {
    if (count == 0) {
        return;
    }
    if (size_ > UINT32_MAX - count) {
        throw std::bad_alloc();
    }
    Reserve(size_ + count);
    std::memset(block_ + size_, byte, count);
    size_ += count;
}

void ByteBuffer::Push16BigEndian(uint16_t value) {
    Push(static_cast<uint8_t>(value >> 8));
    Push(static_cast<uint8_t>(value & 0xFF));
}

uint16_t ByteBuffer::Read16BigEndian(uint32_t position) const {
    const uint16_t high = position < size_ ? block_[position] : 0;
    // position + 1 > position rules out the wrap at UINT32_MAX, where position + 1 would be 0.
    const uint16_t low = position + 1 > position && position + 1 < size_ ? block_[position + 1] : 0;
    return static_cast<uint16_t>((high << 8) | low);
}

void ByteBuffer::EraseFront(uint32_t count) {
    // Erasing the whole size or more just empties the buffer; the capacity stays.
    if (count >= size_) {
        size_ = 0;
        return;
    }
    std::memmove(block_, block_ + count, size_ - count);
    size_ -= count;
}

void ByteBuffer::Release() {
    delete[] block_;
    block_ = nullptr;
    size_ = 0;
    capacity_ = 0;
}

}  // namespace qvlib
