// The update-check family: start a check of the update server, poll its result, read its change
// log, let it download the changed files, and release it.

#include "library/exports/export.h"
#include "library/exports/library_state.h"
#include "library/exports/qvlib_api.h"
#include "platform/strings/bstr.h"

using qvlib::State;

QV_EXPORT void UC_Begin() {
    State().updateCheck.Begin();
}

QV_EXPORT int32_t UC_GetState() {
    return State().updateCheck.GetState();
}

QV_EXPORT void UC_GetChangeLog(BSTR* changeLog) {
    if (!changeLog) {
        return;
    }
    try {
        qvstr::AssignBstr(changeLog, qvstr::WidenString(State().updateCheck.ChangeLog()));
    } catch (...) {
        // Out of memory: the caller's string stays as it was.
    }
}

QV_EXPORT void UC_DownloadUpdate() {
    State().updateCheck.DownloadUpdate();
}

QV_EXPORT void UC_Reset() {
    State().updateCheck.Reset();
}
