#include "library/updater/update_check_holder.h"

#include "library/updater/signature.h"
#include "library/updater/update_check.h"
#include "library/updater/update_check_settings.h"

namespace qvlib {

UpdateCheckHolder::UpdateCheckHolder() = default;
UpdateCheckHolder::~UpdateCheckHolder() = default;

void UpdateCheckHolder::Begin() noexcept {
    if (check) {
        return;
    }
    try {
        const UpdateSettings settings = CurrentUpdateSettings();
        check = UpdateCheck::Create(settings.programCode, settings.baseUrl, settings.keyText,
                                    Orrelan::Patcher::kKeyBits);
    } catch (...) {
        check.reset();  // out of memory reading the settings: no check, the next call tries again
    }
}

int32_t UpdateCheckHolder::GetState() noexcept {
    if (latchedResult != kWorking) {
        return latchedResult;
    }
    Begin();
    if (!check) {
        return kFailed;
    }
    UpdateCheck::Result result = UpdateCheck::kFailed;
    try {
        result = check->Poll();
    } catch (...) {
        // Only exhausted memory gets here; the check cannot be followed any more.
    }
    switch (result) {
        case UpdateCheck::kWorking:
            return kWorking;
        case UpdateCheck::kUpdateAvailable:
            return kUpdateAvailable;
        case UpdateCheck::kNoUpdate:
            latchedResult = kNoUpdate;
            break;
        case UpdateCheck::kDownloaded:
            latchedResult = kDownloaded;
            break;
        case UpdateCheck::kFailed:
            latchedResult = kFailed;
            break;
    }
    check.reset();
    return latchedResult;
}

std::string UpdateCheckHolder::ChangeLog() const {
    return check ? check->ChangeLog() : std::string();
}

void UpdateCheckHolder::DownloadUpdate() noexcept {
    if (!check) {
        return;
    }
    try {
        check->DownloadUpdate();
    } catch (...) {
        // The worker could not be started again; the check stays paused and a later call retries.
    }
}

void UpdateCheckHolder::Reset() noexcept {
    latchedResult = kWorking;
    check.reset();
}

}  // namespace qvlib
