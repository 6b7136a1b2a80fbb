#pragma once

// A worker thread that steps an owned object until the runner says it is done or pauses, or the
// owner stops it. One run is one thread; a paused object is carried on by a new run.
//
// Threads are always joined. The flags the two threads share are atomic. A resume that arrives while
// a pausing run is still winding down waits for that run to end and then starts the next, so it is
// never lost.

#include <atomic>
#include <stdexcept>
#include <thread>

namespace AsyncHelp {

template <class Owner>
class AsyncRunnerBase;

// Object: the stepped object, held by value. Runner: an AsyncRunnerBase<Derived>. Derived: the most
// derived class, which the runner sees as its owner.
template <class Object, class Runner, class Derived>
class AsyncBase {
  public:
    AsyncBase() = default;
    virtual ~AsyncBase() { Stop(); }
    AsyncBase(const AsyncBase&) = delete;
    AsyncBase& operator=(const AsyncBase&) = delete;

    Object& GetPatcher() { return object; }
    const Object& GetPatcher() const { return object; }

    bool IsRunning() const { return keepGoing && running; }

    // std::runtime_error "The async class is already running." while a run is going.
    void Start() {
        if (IsRunning()) {
            throw std::runtime_error("The async class is already running.");
        }
        Run();
    }

    // Carries on after a pause; does nothing while a run is still going.
    void Resume() { Run(); }

    void Run() {
        if (IsRunning() && !ending) {
            return;
        }
        if (thread.joinable()) {
            thread.join();  // the previous run has ended or is ending at a pause
        }
        ending = false;
        keepGoing = true;
        running = true;
        Runner runner(static_cast<Derived*>(this));
        try {
            thread = std::thread([runner]() mutable { runner.Run(); });
        } catch (...) {
            running = false;
            throw;
        }
    }

    // Ends the run after its current step and waits for its thread.
    void Stop() {
        keepGoing = false;
        if (thread.joinable()) {
            thread.join();
        }
    }

  private:
    friend class AsyncRunnerBase<Derived>;

    Object object;
    std::atomic<bool> running{false};
    std::atomic<bool> keepGoing{false};
    // Set by the runner when it decides to end its run, before it tells anyone why.
    std::atomic<bool> ending{false};
    std::thread thread;
};

template <class Owner>
class AsyncRunnerBase {
  public:
    explicit AsyncRunnerBase(Owner* owner) : owner(owner) {}
    virtual ~AsyncRunnerBase() = default;

    // One unit of work. yield: nothing happened, give up the time slice. done: the run is over.
    virtual void Step(bool& yield, bool& done) = 0;
    // Called on the worker thread before the first step and after the last one.
    virtual void Attach() {}
    virtual void Detach() {}

    // The body of the worker thread. Nothing thrown by the hooks leaves it: such a run just ends.
    void Run() {
        try {
            Attach();
            while (owner->keepGoing && !stop) {
                bool yield = false;
                bool done = false;
                Step(yield, done);
                if (yield) {
                    std::this_thread::yield();
                }
                if (done) {
                    break;
                }
            }
        } catch (...) {
        }
        try {
            Detach();
        } catch (...) {
        }
        owner->running = false;
    }

  protected:
    // Ends this run after the current step.
    void StopRun() {
        stop = true;
        owner->ending = true;
    }

    Owner* owner;
    bool stop = false;
};

}  // namespace AsyncHelp
