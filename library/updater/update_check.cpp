/*
 * Runs one update check for callers that only poll. Create refuses an unusable key before anything
 * is set up, then configures the Patcher, pauses it before downloading and starts its worker. Poll
 * runs on the caller's thread and drains the worker's events in order. It turns each state change
 * into a latched result and the captured change log. DownloadUpdate lifts the pause once the check
 * has offered an update, and destroying the check stops the worker first.
 */
#include "library/updater/update_check.h"

#include <new>

#include "library/updater/signature.h"

namespace qvlib {

using Orrelan::Patcher::PatcherState;
namespace Events = Orrelan::Patcher::Events;

std::shared_ptr<UpdateCheck> UpdateCheck::Create(const std::string& programCode, const std::string& baseUrl,
                                                 const std::string& keyText, int keyBits) noexcept {
    // An unusable key returns null before the library guard or the worker exist, so nothing has to
    // be undone.
    if (!Orrelan::Patcher::KeyTextUsable(keyText)) {
        return nullptr;
    }
    try {
        // Whatever fails below destroys the new check again, which stops its worker and undoes the
        // library set-up.
        std::shared_ptr<UpdateCheck> check(new UpdateCheck());
        Orrelan::Patcher::Patcher& patcher = check->async.GetPatcher();
        patcher.SetPublicKey(keyText, keyBits);
        patcher.Start(programCode, baseUrl);
        // The pause is set before the worker starts, so the worker cannot reach downloading
        // unpaused.
        check->async.SetPauseBeforeDownload(true);
        check->async.Start();
        return check;
    } catch (...) {
        return nullptr;
    }
}

UpdateCheck::~UpdateCheck() {
    // The worker is stopped before any member is destroyed, so it never touches a destroyed change
    // log or guard.
    async.Stop();
}

UpdateCheck::Result UpdateCheck::Poll() {
    // Events are handled in queue order, and each later state overwrites the result of an earlier
    // one.
    while (async.QueuedEventCount() != 0) {
        const std::shared_ptr<Events::Event> event = async.PopEvent();
        const auto* change = dynamic_cast<const Events::StateChangeEvent*>(event.get());
        if (!change) {
            continue;  // error and file events carry nothing the result needs
        }
        switch (change->state) {
            case PatcherState::ComparingFiles:
                // The worker wrote the change log before it entered this state.
                changeLog = async.GetPatcher().GetChangeLog();
                break;
            case PatcherState::Downloading:
                downloadPending = true;
                // The pause takes hold on entering Downloading, so this is the point where the
                // caller is asked.
                result = kUpdateAvailable;
                break;
            case PatcherState::Installing:
                result = kDownloaded;
                break;
            case PatcherState::Finished:
                result = kNoUpdate;
                break;
            case PatcherState::Failed:
                result = kFailed;
                break;
            default:
                break;
        }
    }
    // The result stays latched between calls: with no new events, the last value is returned
    // again.
    return result;
}

void UpdateCheck::DownloadUpdate() {
    // The flag is cleared after resuming, so a second call, or a call made before any offer, does
    // nothing.
    if (!downloadPending) {
        return;
    }
    async.Resume();
    downloadPending = false;
}

}  // namespace qvlib
