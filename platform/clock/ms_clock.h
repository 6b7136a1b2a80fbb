#pragma once

// The millisecond system clock: an unsigned 32-bit count that wraps about every 49.7 days.
//
// Every elapsed time is the unsigned difference of two readings (Elapsed), so the wrap is harmless.
// Code reads the clock through Now(); tests install a ManualClock to move time by hand.

#include <cstdint>

namespace qvclock {

class Clock {
  public:
    virtual ~Clock() = default;
    virtual uint32_t NowMs() = 0;
};

// Milliseconds of the steady clock, cut to 32 bits.
class SteadyClock final : public Clock {
  public:
    uint32_t NowMs() override;
};

// A clock that moves only when told to. With an auto-advance step, every reading first moves the
// clock by that step, so busy loops that wait on the clock end without real waiting.
class ManualClock final : public Clock {
  public:
    explicit ManualClock(uint32_t startMs = 0) : now_(startMs) {}
    uint32_t NowMs() override {
        now_ += autoAdvance_;
        return now_;
    }
    void Set(uint32_t ms) { now_ = ms; }
    void Advance(uint32_t ms) { now_ += ms; }
    void SetAutoAdvance(uint32_t msPerReading) { autoAdvance_ = msPerReading; }
    // The last reading, without moving the clock.
    uint32_t Peek() const { return now_; }

  private:
    uint32_t now_;
    uint32_t autoAdvance_ = 0;
};

// The current reading of the installed clock (the steady clock unless a test installed another).
uint32_t Now();

// Milliseconds from `since` to `now`, correct across one wrap of the counter.
inline uint32_t Elapsed(uint32_t since, uint32_t now) {
    return now - since;
}

// Installs a clock for the lifetime of the object and puts the previous one back after.
class ScopedClock {
  public:
    explicit ScopedClock(Clock& clock);
    ~ScopedClock();
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;

  private:
    Clock* previous_;
};

}  // namespace qvclock
