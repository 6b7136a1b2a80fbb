// The worker thread: runs, pauses, resumes and stops, with the events it queues.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

#include "library/updater/async_base.h"
#include "library/updater/event_mixin.h"
#include "library/updater/patcher_async.h"
#include "library/updater/tests/update_fixture.h"

namespace {

using namespace Orrelan::Patcher;
using namespace updatertest;
using Strings = std::vector<std::string>;
using Clock = std::chrono::steady_clock;

// Waits generously; a condition that never comes true fails the test instead of hanging it.
bool WaitFor(const std::function<bool()>& condition, std::chrono::seconds limit = std::chrono::seconds(60)) {
    const auto deadline = Clock::now() + limit;
    while (!condition()) {
        if (Clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// --- The templates on their own, with a trivial stepped object. ---

struct Counter {
    int steps = 0;  // touched only by the running worker
};

class CountingAsync;

// Each run does one step, posts it and pauses.
class PausingRunner : public AsyncHelp::AsyncRunnerBase<CountingAsync> {
  public:
    using AsyncRunnerBase::AsyncRunnerBase;
    void Step(bool& yield, bool& done) override;
};

// Throws from its first step.
class ThrowingRunner : public AsyncHelp::AsyncRunnerBase<class ThrowingAsync> {
  public:
    using AsyncRunnerBase::AsyncRunnerBase;
    void Step(bool&, bool&) override { throw std::runtime_error("step failed"); }
};

class CountingAsync : public AsyncHelp::AsyncBase<Counter, PausingRunner, CountingAsync>,
                      public EventHelp::EventMixin<int> {
  public:
    ~CountingAsync() override { Stop(); }
};

class ThrowingAsync : public AsyncHelp::AsyncBase<Counter, ThrowingRunner, ThrowingAsync> {};

void PausingRunner::Step(bool&, bool&) {
    const int step = ++owner->GetPatcher().steps;
    StopRun();
    owner->PostEvent(std::make_shared<int>(step));
    // Still inside the run when the owner sees the event: its resume meets a run that is ending.
    std::this_thread::sleep_for(std::chrono::microseconds(200));
}

TEST(AsyncBase, ResumeRightAfterThePauseIsNeverLost) {
    CountingAsync async;
    async.Start();
    constexpr int kRuns = 1000;
    for (int run = 1; run <= kRuns; ++run) {
        const auto deadline = Clock::now() + std::chrono::seconds(30);
        while (async.QueuedEventCount() == 0 && Clock::now() < deadline) {
            std::this_thread::yield();
        }
        ASSERT_GT(async.QueuedEventCount(), 0u) << "run " << run << " never came: its resume was lost";
        EXPECT_EQ(*async.PopEvent(), run);
        async.Resume();  // while the pausing run may still be winding down
    }
    ASSERT_TRUE(WaitFor([&] { return async.QueuedEventCount() > 0; }));
    EXPECT_EQ(*async.PopEvent(), kRuns + 1);
    async.Stop();
    EXPECT_FALSE(async.IsRunning());
    EXPECT_EQ(async.GetPatcher().steps, kRuns + 1);
}

TEST(AsyncBase, AThrowingStepEndsTheRunQuietly) {
    ThrowingAsync async;
    async.Start();
    EXPECT_TRUE(WaitFor([&] { return !async.IsRunning(); }));
    async.Start();  // a new run after the failed one
    EXPECT_TRUE(WaitFor([&] { return !async.IsRunning(); }));
}

TEST(EventMixin, PopsOldestFirstAndRefusesAnEmptyQueue) {
    EventHelp::EventMixin<int> queue;
    try {
        queue.PopEvent();
        ADD_FAILURE() << "popped from an empty queue";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "No queued events!");
    }
    queue.PostEvent(std::make_shared<int>(1));
    queue.PostEvent(std::make_shared<int>(2));
    EXPECT_EQ(queue.QueuedEventCount(), 2u);
    EXPECT_EQ(*queue.PopEvent(), 1);
    EXPECT_EQ(*queue.PopEvent(), 2);
    EXPECT_EQ(queue.QueuedEventCount(), 0u);
}

// --- The Patcher on its worker, against the local server. ---

class Runner : public UpdateFixture {
  protected:
    Runner() {
        WriteSource("Wyndle", "program version 2");
        WriteSource("docs/manual.txt", "manual");
        WriteInstalled("Wyndle", "program version 1");
        Publish(ChangeLogOption("changes"));
    }

    // Starts a check on the worker the way the update-check facade does.
    std::unique_ptr<PatcherAsync> StartAsync(bool pauseBeforeDownload, const std::string& url = "") {
        auto async = std::make_unique<PatcherAsync>();
        Patcher& patcher = async->GetPatcher();
        patcher.SetPublicKey(qvupdatetool::PublicKeyText(TestKey()), 512);
        patcher.Start("Tavrel", url.empty() ? BaseUrl() : url);
        async->SetPauseBeforeDownload(pauseBeforeDownload);
        async->Start();
        return async;
    }

    // Waits until the run has ended, then drains the queue: "S<state>", "E:<text>", "F:<name>".
    static Strings RunToPause(PatcherAsync& async) {
        EXPECT_TRUE(WaitFor([&] { return !async.IsRunning(); })) << "the run did not end";
        Strings events;
        while (async.QueuedEventCount() > 0) {
            const auto event = async.PopEvent();
            if (const auto* state = dynamic_cast<const Events::StateChangeEvent*>(event.get())) {
                events.push_back("S" + std::to_string(static_cast<int>(state->state)));
            } else if (const auto* error = dynamic_cast<const Events::ErrorEvent*>(event.get())) {
                events.push_back("E:" + error->message);
            } else if (const auto* file = dynamic_cast<const Events::FileChangeEvent*>(event.get())) {
                if (!file->progress.name.empty()) {
                    events.push_back("F:" + file->progress.name);
                }
            }
        }
        return events;
    }

    // The file names in the order they first appear.
    static Strings FilesOnly(const Strings& events) {
        Strings files;
        for (const std::string& event : events) {
            if (event[0] == 'F' && std::find(files.begin(), files.end(), event) == files.end()) {
                files.push_back(event);
            }
        }
        return files;
    }

    static Strings StatesOnly(const Strings& events) {
        Strings states;
        for (const std::string& event : events) {
            if (event[0] == 'S') {
                states.push_back(event);
            }
        }
        return states;
    }
};

TEST_F(Runner, PausesBeforeDownloadAndAlwaysBeforeInstall) {
    auto async = StartAsync(true);
    const Strings first = RunToPause(*async);
    // State 1 was entered before the worker attached, so no event reports it.
    EXPECT_EQ(first, (Strings{"S2", "S3", "S4", "F:docs/manual.txt", "F:Wyndle", "S5"}));
    EXPECT_EQ(async->GetPatcher().GetChangeLog(), "changes");
    EXPECT_EQ(server->Requests().size(), 3u) << "nothing is fetched before the resume";

    async->Resume();
    const Strings second = RunToPause(*async);
    EXPECT_EQ(StatesOnly(second), (Strings{"S6"}));
    EXPECT_EQ(second.back(), "S6") << "the run ends in the step that entered state 6";
    EXPECT_EQ(FilesOnly(second), (Strings{"F:docs/manual.txt", "F:Wyndle"}));
    EXPECT_EQ(async->GetPatcher().GetState(), PatcherState::Installing);
    EXPECT_EQ(ReadInstalled("Wyndle"), "program version 1");

    async->Resume();
    const Strings third = RunToPause(*async);
    EXPECT_EQ(StatesOnly(third), (Strings{"S7", "S8", "S9", "S10"}));
    EXPECT_EQ(ReadInstalled("Wyndle"), "program version 2");

    // The run has ended: the Patcher's callbacks no longer lead to the ended runner.
    async->GetPatcher().FireFileChange("after the run");
    EXPECT_EQ(async->QueuedEventCount(), 0u);
}

TEST_F(Runner, WithoutThePauseFlagItStopsOnlyBeforeInstall) {
    auto async = StartAsync(false);
    EXPECT_EQ(StatesOnly(RunToPause(*async)), (Strings{"S2", "S3", "S4", "S5", "S6"}));
}

TEST_F(Runner, FailureIsQueuedBeforeItsText) {
    auto async = StartAsync(true, server->Url("/nowhere"));
    EXPECT_EQ(RunToPause(*async), (Strings{"S11", "E:File not found."}));
    // A run on a finished Patcher ends after one step.
    async->Resume();
    EXPECT_EQ(RunToPause(*async), Strings{});
}

TEST_F(Runner, ResumeRightAfterThePauseKeepsTheCheckGoing) {
    for (int round = 0; round < 20; ++round) {
        auto async = StartAsync(true);
        bool paused = false;
        ASSERT_TRUE(WaitFor([&] {
            while (!paused && async->QueuedEventCount() > 0) {
                const auto event = async->PopEvent();
                const auto* state = dynamic_cast<const Events::StateChangeEvent*>(event.get());
                paused = state && state->state == PatcherState::Downloading;
            }
            return paused;
        })) << "round "
            << round;
        async->Resume();  // at once, as the facade may
        // The Patcher is read only once its run has ended.
        ASSERT_TRUE(WaitFor([&] { return !async->IsRunning(); })) << "round " << round;
        EXPECT_EQ(async->GetPatcher().GetState(), PatcherState::Installing)
            << "round " << round << " lost its resume";
    }
}

TEST_F(Runner, StopAgainstAStalledServerReturnsAfterTheCurrentStep) {
    server->SetStall("/stalled/Installation.xml.bz2");
    auto async = StartAsync(true, server->Url("/stalled"));
    ASSERT_TRUE(WaitFor([&] { return server->Requests().size() == 1; }));
    const auto before = Clock::now();
    async->Stop();
    const auto waited = Clock::now() - before;
    EXPECT_FALSE(async->IsRunning());
    // Each step waits at most one second for the network; the transfer itself would wait a minute.
    // Half of that leaves a busy machine room and still tells the two apart.
    EXPECT_LT(waited, std::chrono::seconds(30));
    async.reset();  // ends the transfer and frees its handles
}

TEST_F(Runner, StartWhileRunningIsRefused) {
    server->SetStall("/stalled/Installation.xml.bz2");
    auto async = StartAsync(true, server->Url("/stalled"));
    try {
        async->Start();
        ADD_FAILURE() << "started twice";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "The async class is already running.");
    }
}

}  // namespace
