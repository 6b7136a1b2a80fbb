/*
 * Runs a function in a forked child under kernel resource limits and reports how the child ended.
 * Before calling the body, the child caps its CPU time and core files, and its address space
 * outside the address sanitizer. The parent polls until the child ends or the real-time limit
 * passes, then turns the wait status and resource usage into a ChildRun.
 */
#include "library/linefile/tests/child_guard.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <new>
#include <thread>

namespace linefiletest {
namespace {

// Reserved exit code for a failed allocation; body results must stay below it or they read as out
// of memory.
constexpr int kOutOfMemoryExit = 250;

[[noreturn]] void RunBody(const std::function<int()>& body, const ChildLimits& limits) {
    // SIGXCPU at the limit; SIGKILL shortly after should the body catch it. No core file of a
    // runaway.
    const auto cpu = static_cast<rlim_t>(limits.cpu.count());
    // The soft limit raises SIGXCPU and the hard limit sends SIGKILL to a body that ignores it;
    // with cpu 1 s, that is at 1 s and then 3 s.
    const rlimit cpuCap{cpu, cpu + 2};
    setrlimit(RLIMIT_CPU, &cpuCap);
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
#ifndef QV_UNDER_ASAN
    const rlimit memoryCap{1ul << 30, 1ul << 30};
    setrlimit(RLIMIT_AS, &memoryCap);
#endif
    try {
        // The parent sees only the result's low 8 bits.
        _exit(body());
    } catch (const std::bad_alloc&) {
        _exit(kOutOfMemoryExit);
    }
}

}  // namespace

ChildRun RunInChild(const std::function<int()>& body, const ChildLimits& limits) {
    const pid_t child = fork();
    if (child == 0) {
        RunBody(body, limits);
    }
    ChildRun run;
    // A failed fork returns the defaults: kCrashed and exit code -1.
    if (child < 0) {
        return run;
    }
    int status = 0;
    rusage usage{};
    bool killed = false;
    const auto deadline = std::chrono::steady_clock::now() + limits.stuck;
    // Polls rather than blocks so the real-time deadline can be enforced; wait4 also fills in the
    // child's CPU time and peak memory.
    while (wait4(child, &status, WNOHANG, &usage) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            wait4(child, &status, 0, &usage);
            killed = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    run.peakKilobytes = usage.ru_maxrss;
    run.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    if (WIFEXITED(status)) {
        run.exitCode = WEXITSTATUS(status);
        run.end = run.exitCode == kOutOfMemoryExit ? ChildEnd::kOutOfMemory : ChildEnd::kExited;
        return run;
    }
    run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    // A SIGKILL this code did not send, with CPU time at the limit, comes from the hard CPU limit.
    const bool atCpuLimit = run.cpuSeconds >= static_cast<double>(limits.cpu.count());
    if (run.signal == SIGXCPU || (run.signal == SIGKILL && !killed && atCpuLimit)) {
        run.end = ChildEnd::kHung;
    } else if (killed) {
        run.end = ChildEnd::kStuck;
    } else {
        run.end = ChildEnd::kCrashed;
    }
    return run;
}

std::ostream& operator<<(std::ostream& out, ChildEnd end) {
    switch (end) {
        case ChildEnd::kExited:
            return out << "exited";
        case ChildEnd::kHung:
            return out << "hung (stopped at its CPU limit)";
        case ChildEnd::kStuck:
            return out << "stuck (blocked until the last-resort real-time limit)";
        case ChildEnd::kOutOfMemory:
            return out << "out of memory";
        case ChildEnd::kCrashed:
            return out << "crashed";
    }
    return out << "ended in an unknown way";
}

std::ostream& operator<<(std::ostream& out, const ChildRun& run) {
    out << "child " << run.end;
    if (run.end == ChildEnd::kExited) {
        out << " with " << run.exitCode;
    }
    if (run.signal != 0) {
        out << ", signal " << run.signal;
    }
    return out << ", " << run.cpuSeconds << " s of CPU, peak " << run.peakKilobytes << " KiB";
}

}  // namespace linefiletest
