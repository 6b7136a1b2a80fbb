// The child-process guard of the line-file tests: a runaway is stopped by its own CPU time, and a
// child that is only slow in real time is left to finish, also while every processor is busy.

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include "library/linefile/tests/child_guard.h"

namespace {

using namespace linefiletest;
using std::chrono::seconds;

// Keeps every processor busy in this process while it lives.
class BusyMachine {
  public:
    BusyMachine() {
        for (unsigned i = 0; i < std::max(2u, std::thread::hardware_concurrency()); ++i) {
            threads_.emplace_back([this] {
                while (!stop_) {
                }
            });
        }
    }
    ~BusyMachine() {
        stop_ = true;
        for (auto& thread : threads_) {
            thread.join();
        }
    }

  private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};

[[noreturn]] int SpinForever() {
    volatile unsigned long n = 0;
    for (;;) {
        n = n + 1;
    }
}

TEST(ChildGuard, StopsARunawayByItsCpuTimeAndSaysHowEachChildEnded) {
    struct Case {
        const char* name;
        std::function<int()> body;
        ChildLimits limits;
        bool busy;  // the machine kept busy meanwhile
        ChildEnd end;
        int exitCode;
    };
    const Case cases[] = {
        {"a loop that never ends", SpinForever, {seconds(1), seconds(600)}, false, ChildEnd::kHung, -1},
        {"a loop that catches the CPU signal",
         [] {
             signal(SIGXCPU, SIG_IGN);
             return SpinForever();
         },
         {seconds(1), seconds(600)},
         false,
         ChildEnd::kHung,
         -1},
        // Real time well past the CPU limit, with little CPU time of its own.
        {"a child that sleeps three times its CPU limit on a busy machine",
         [] {
             std::this_thread::sleep_for(seconds(3));
             return 7;
         },
         {seconds(1), seconds(600)},
         true,
         ChildEnd::kExited,
         7},
        {"a child that blocks forever",
         [] { return pause(); },
         {seconds(60), seconds(2)},
         false,
         ChildEnd::kStuck,
         -1},
        {"a crash",
         [] {
             raise(SIGSEGV);
             return 0;
         },
         {},
         false,
         ChildEnd::kCrashed,
         -1},
#ifndef QV_UNDER_ASAN
        {"an allocation beyond the memory cap",
         [] {
             std::vector<char> tooMuch(size_t{2} << 30);
             return static_cast<int>(tooMuch.size());
         },
         {},
         false,
         ChildEnd::kOutOfMemory,
         250},
#endif
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<BusyMachine> busy;
        if (c.busy) {
            busy.emplace();
        }
        const ChildRun run = RunInChild(c.body, c.limits);
        busy.reset();
        EXPECT_EQ(run.end, c.end) << run;
        EXPECT_EQ(run.exitCode, c.exitCode) << run;
    }
}

}  // namespace
