#pragma once

// One update check as the update-check exports see it: the updater run on its worker thread with
// a pause before downloading, its events drained on the caller's thread and turned into a small
// result. The install phases are never run from here; the check ends once the changed files are
// downloaded and verified.

#include <cstdint>
#include <memory>
#include <string>

#include "library/updater/library_init.h"
#include "library/updater/patcher_async.h"

namespace qvlib {

class UpdateCheck {
  public:
    // What Poll reports.
    enum Result : int32_t {
        kWorking = 0,
        kNoUpdate = 1,
        kUpdateAvailable = 2,  // paused until DownloadUpdate
        kDownloaded = 3,
        kFailed = 4,
    };

    // A check whose worker is running, or null when it cannot be created: the key text is not
    // usable (a check never runs unverified unless the test setting allows it), the updater
    // library cannot be set up, or the first transfer cannot start. Nothing is thrown.
    static std::shared_ptr<UpdateCheck> Create(const std::string& programCode, const std::string& baseUrl,
                                               const std::string& keyText, int keyBits) noexcept;

    // Stops the worker, waiting for its current step, before anything else goes.
    ~UpdateCheck();
    UpdateCheck(const UpdateCheck&) = delete;
    UpdateCheck& operator=(const UpdateCheck&) = delete;

    // Drains the queued events and returns the result they lead to.
    Result Poll();
    // Lets a check that reported kUpdateAvailable download; otherwise does nothing.
    void DownloadUpdate();
    // Empty until the check has compared files.
    const std::string& ChangeLog() const { return changeLog; }

  private:
    UpdateCheck() = default;

    std::string changeLog;
    bool downloadPending = false;
    // Keeps the updater library set up exactly as long as the check lives; declared before the
    // updater so that it is set up first and torn down last.
    Orrelan::Patcher::LibraryGuard libraryGuard;
    Orrelan::Patcher::PatcherAsync async;
    Result result = kWorking;
};

}  // namespace qvlib
