#pragma once

// Large blocks of memory about to be filled.
//
// A picture's text or pixels take tens of megabytes, and on first touch each 4 KB page of such a
// block costs a fault of its own, which adds up to more than the copy that fills it. Blocks this
// large are asked to be backed by huge pages instead.

#include <cstddef>

namespace qvmem {

// Blocks below this are left as they are.
constexpr size_t kLargeBlock = size_t{4} << 20;

// Advises the system that the bytes at start, not yet touched, will all be used soon. Only a hint:
// it changes no byte, and does nothing for a small block or where the system does not take it.
void AdviseLargeBlock(void* start, size_t bytes);

}  // namespace qvmem
