#pragma once

// A Patcher driven on a worker thread, with its events queued for the owner's thread. The worker
// pauses on entering state 5 when asked to, and always on entering state 6; Resume carries on.

#include <atomic>

#include "library/updater/async_base.h"
#include "library/updater/event_mixin.h"
#include "library/updater/patcher.h"
#include "library/updater/patcher_events.h"

namespace Orrelan::Patcher {

class PatcherAsync;

namespace Internal {

// Steps the owner's Patcher and turns its callbacks into queued events.
class Runner : public AsyncHelp::AsyncRunnerBase<PatcherAsync> {
  public:
    using AsyncRunnerBase::AsyncRunnerBase;
    ~Runner() override = default;

    void Step(bool& yield, bool& done) override;
    void Attach() override;
    // The callbacks point at this runner, which ends with its thread.
    void Detach() override;

  private:
    static void OnError(Patcher& patcher, void* runner, const std::string& text);
    static void OnFileChange(Patcher& patcher, void* runner, const FileProgress& progress);
    static void OnStateChange(Patcher& patcher, void* runner, PatcherState state);
};

}  // namespace Internal

class PatcherAsync : public AsyncHelp::AsyncBase<Patcher, Internal::Runner, PatcherAsync>,
                     public EventHelp::EventMixin<Events::Event> {
  public:
    PatcherAsync() = default;
    // The worker posts into the queue, so it ends before the queue does.
    ~PatcherAsync() override { Stop(); }

    void SetPauseBeforeDownload(bool flag) { pauseBeforeDownload = flag; }
    bool PauseBeforeDownload() const { return pauseBeforeDownload; }

  private:
    std::atomic<bool> pauseBeforeDownload{false};
};

}  // namespace Orrelan::Patcher
