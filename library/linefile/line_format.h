#pragma once

// The bytes of a line file before compression: lines one after another to the end of the data, each
// the length form of its body's byte count and the body; a body is arguments to its end, each the
// length form of its code-unit count, a flag byte (bit 0 set: two bytes per code unit, high byte
// first; clear: one byte per code unit) and the code units.

#include <cstdint>

#include "library/exports/byte_buffer.h"
#include "library/linefile/line_store.h"

namespace qvlib {

// Appends the line's body to out. False (out then holds part of it) when out would reach limit
// bytes or an argument's count the length limit a reader refuses, so that nothing is ever saved that
// cannot be read back.
bool SerializeLineBody(const SerLine& line, uint32_t limit, ByteBuffer& out);

// One line from its body. Damage inside the body only cuts the line short: an argument that runs
// past the body keeps the code units whose bytes are there (a missing low byte reads as 0).
SerLine ParseLine(const uint8_t* body, uint32_t size);

}  // namespace qvlib
