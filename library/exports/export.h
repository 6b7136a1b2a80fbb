#pragma once

// Marks one of the library's C exports: the only symbols libQVLib.so shows.
#define QV_EXPORT extern "C" __attribute__((visibility("default")))

namespace qvlib {

// Boolean results at the boundary: -1 for true, 0 for false.
constexpr int kTrue = -1;
constexpr int kFalse = 0;

inline int BoundaryBool(bool value) { return value ? kTrue : kFalse; }

}  // namespace qvlib
