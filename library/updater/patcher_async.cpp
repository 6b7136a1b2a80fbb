/*
 * Runs one Patcher step per Step call on the worker thread and turns the Patcher's callbacks into
 * events posted to the owner's queue. Attach points all three callbacks at this runner and Detach
 * clears them, so no callback reaches a runner whose thread has ended. Entering the download state
 * when the owner asks for a pause, or entering the install state, calls StopRun before the event
 * goes out.
 */
#include "library/updater/patcher_async.h"

#include <exception>
#include <memory>

namespace Orrelan::Patcher::Internal {

void Runner::Step(bool& yield, bool& done) {
    Patcher& patcher = owner->GetPatcher();
    const PatcherState state = patcher.GetState();
    // Finished and Failed are final: the runner reports done and never calls Process again.
    done = state == PatcherState::Finished || state == PatcherState::Failed;
    if (done) {
        return;
    }
    bool moreWork = false;
    bool stateChanged = false;
    try {
        // The one-second wait lets the worker block on network activity instead of spinning.
        patcher.Process(moreWork, stateChanged, 1, 0);
    } catch (const std::exception& error) {
        // Only exhausted resources or internal faults get here; the check fails with their text.
        patcher.ReportError(error.what());
        // ReportError sets Failed, so the next Step reports done.
        return;
    } catch (...) {
        patcher.ReportError("Unexpected failure while updating.");
        return;
    }
    if (!moreWork && !stateChanged) {
        yield = true;
    }
}

void Runner::Attach() {
    Patcher& patcher = owner->GetPatcher();
    patcher.SetErrorCallback(&Runner::OnError, this);
    patcher.SetFileChangeCallback(&Runner::OnFileChange, this);
    patcher.SetStateCallback(&Runner::OnStateChange, this);
}

void Runner::Detach() {
    Patcher& patcher = owner->GetPatcher();
    patcher.SetErrorCallback(nullptr, nullptr);
    patcher.SetFileChangeCallback(nullptr, nullptr);
    patcher.SetStateCallback(nullptr, nullptr);
}

void Runner::OnError(Patcher&, void* runner, const std::string& text) {
    static_cast<Runner*>(runner)->owner->PostEvent(std::make_shared<Events::ErrorEvent>(text));
}

void Runner::OnFileChange(Patcher&, void* runner, const FileProgress& progress) {
    static_cast<Runner*>(runner)->owner->PostEvent(std::make_shared<Events::FileChangeEvent>(progress));
}

void Runner::OnStateChange(Patcher&, void* runner, PatcherState state) {
    auto* self = static_cast<Runner*>(runner);
    if ((state == PatcherState::Downloading && self->owner->PauseBeforeDownload()) ||
        state == PatcherState::Installing) {
        self->StopRun();  // before the event is posted, so a resume that follows it is never lost
    }
    self->owner->PostEvent(std::make_shared<Events::StateChangeEvent>(state));
}

}  // namespace Orrelan::Patcher::Internal
