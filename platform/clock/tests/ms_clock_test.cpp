/*
 * Checks that Elapsed gives the true difference across the 32-bit wrap, that nested ScopedClock
 * installs answer Now() and restore the outer clock, and that two steady readings are close
 * together.
 */
#include <gtest/gtest.h>

#include "platform/clock/ms_clock.h"

namespace {

TEST(MsClock, ElapsedIsTheTrueDifferenceAcrossTheWrap) {
    struct Case {
        uint32_t since;
        uint32_t now;
        uint32_t elapsed;
    };
    const Case cases[] = {
        {0, 0, 0},
        {100, 350, 250},
        {0xFFFFFFFBu, 5, 10},
        {0xFFFFFFFFu, 0, 1},
        {0x80000000u, 0x7FFFFFFFu, 0xFFFFFFFFu},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(qvclock::Elapsed(c.since, c.now), c.elapsed) << c.since << " -> " << c.now;
    }
}

TEST(MsClock, InstalledClockAnswersNowAndThePreviousReturns) {
    qvclock::ManualClock outer(1000);
    qvclock::ScopedClock useOuter(outer);
    EXPECT_EQ(qvclock::Now(), 1000u);
    {
        // Starting 0x10 before the wrap and advancing 0x20 reads 0x10 after it.
        qvclock::ManualClock inner(0xFFFFFFF0u);
        qvclock::ScopedClock useInner(inner);
        inner.Advance(0x20);
        EXPECT_EQ(qvclock::Now(), 0x10u);
    }
    // The inner scope has ended, so Now() reads the outer clock again, which now moves 5 at each
    // reading.
    outer.SetAutoAdvance(5);
    EXPECT_EQ(qvclock::Now(), 1005u);
    EXPECT_EQ(qvclock::Now(), 1010u);
    EXPECT_EQ(outer.Peek(), 1010u);
}

TEST(MsClock, SteadyClockDoesNotRunBackwards) {
    qvclock::SteadyClock clock;
    const uint32_t first = clock.NowMs();
    const uint32_t second = clock.NowMs();
    EXPECT_LT(qvclock::Elapsed(first, second), 1000u);
}

}  // namespace
