/*
 * Answers Now() through one process-wide clock pointer that starts at a static steady clock.
 * ScopedClock swaps the pointer for its lifetime and restores the saved one, so nested scopes must
 * end in reverse order.
 */
#include "platform/clock/ms_clock.h"

#include <chrono>

namespace qvclock {
namespace {

SteadyClock& DefaultClock() {
    static SteadyClock clock;
    return clock;
}

Clock*& Installed() {
    static Clock* clock = &DefaultClock();
    return clock;
}

}  // namespace

uint32_t SteadyClock::NowMs() {
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
    return static_cast<uint32_t>(static_cast<uint64_t>(ms));
}

uint32_t Now() {
    return Installed()->NowMs();
}

ScopedClock::ScopedClock(Clock& clock) : previous_(Installed()) {
    Installed() = &clock;
}

ScopedClock::~ScopedClock() {
    Installed() = previous_;
}

}  // namespace qvclock
