#pragma once

// The update check between the update-check exports: at most one check at a time, and the final
// result the last one reported, which stays until Reset. Every operation runs on the caller's
// thread and throws nothing.

#include <cstdint>
#include <memory>
#include <string>

namespace qvlib {

class UpdateCheck;

class UpdateCheckHolder {
  public:
    // The results the exports report.
    static constexpr int32_t kWorking = 0;
    static constexpr int32_t kNoUpdate = 1;
    static constexpr int32_t kUpdateAvailable = 2;
    static constexpr int32_t kDownloaded = 3;
    static constexpr int32_t kFailed = -1;

    UpdateCheckHolder();
    ~UpdateCheckHolder();
    UpdateCheckHolder(const UpdateCheckHolder&) = delete;
    UpdateCheckHolder& operator=(const UpdateCheckHolder&) = delete;

    // Creates and starts a check from the current settings when none is held.
    void Begin() noexcept;
    // The latched result when there is one; otherwise starts a check if needed and polls it. A
    // final result (1, 3 or -1) is latched and releases the check. A check that cannot be created
    // reports -1 without latching it, so the next call tries again.
    int32_t GetState() noexcept;
    // The held check's change log; empty without a check.
    std::string ChangeLog() const;
    // Lets a check that reported 2 download its files.
    void DownloadUpdate() noexcept;
    // Clears the latched result and releases the check, waiting for its worker's current step.
    void Reset() noexcept;

  private:
    std::shared_ptr<UpdateCheck> check;
    int32_t latchedResult = kWorking;
};

}  // namespace qvlib
