#pragma once

// Runs a test body in a child process that cannot take the machine with it: its CPU time and memory
// are capped, so a runaway is stopped however busy the machine is, and the way it ended says why.

#include <chrono>
#include <functional>
#include <ostream>

// Under AddressSanitizer the child's address space cannot be capped: the sanitizer reserves far more
// of it than any cap.
#if defined(__SANITIZE_ADDRESS__)
#define QV_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QV_UNDER_ASAN 1
#endif
#endif

namespace linefiletest {

struct ChildLimits {
    // The child's own CPU time: a loop that never ends is stopped here, never a child that is only
    // slow because others take the processors.
    std::chrono::seconds cpu{120};
    // Real time, a last resort for a child that blocks without using the CPU.
    std::chrono::seconds stuck{600};
};

enum class ChildEnd {
    kExited,       // body returned; exitCode is its result
    kHung,         // stopped at its CPU limit
    kStuck,        // killed after blocking for the real-time limit
    kOutOfMemory,  // an allocation failed under the memory cap
    kCrashed,      // ended by any other signal
};

struct ChildRun {
    ChildEnd end = ChildEnd::kCrashed;
    int exitCode = -1;  // -1 unless the child exited
    int signal = 0;     // the signal that ended it, if one did
    long peakKilobytes = 0;
    double cpuSeconds = 0;
};

std::ostream& operator<<(std::ostream& out, ChildEnd end);
std::ostream& operator<<(std::ostream& out, const ChildRun& run);

// Runs body in a child process; its exit code is body's result, which must be below 250. Outside
// the address sanitizer, which needs the address space, the child's memory is capped at 1 GiB.
ChildRun RunInChild(const std::function<int()>& body, const ChildLimits& limits = {});

}  // namespace linefiletest
