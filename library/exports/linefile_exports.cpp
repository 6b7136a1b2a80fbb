// The line-file family: build lines into the write store and save it, load a file into the read
// store and read its lines back, one current line at a time.

#include <climits>
#include <new>
#include <string_view>
#include <utility>

#include "library/exports/export.h"
#include "library/exports/library_state.h"
#include "library/exports/qvlib_api.h"
#include "library/linefile/line_file.h"
#include "platform/strings/bstr.h"

namespace {

using qvlib::State;

// Counts cross the boundary as signed 32-bit numbers.
int32_t BoundaryCount(size_t count) {
    return count > INT32_MAX ? INT32_MAX : static_cast<int32_t>(count);
}

bool InRange(int32_t index, size_t count) {
    return index >= 0 && static_cast<size_t>(index) < count;
}

}  // namespace

QV_EXPORT void SerWriteClear() {
    State().writeStore.Clear();
}

QV_EXPORT void SerLineClear() {
    State().currentLine.Clear();
}

QV_EXPORT void SerLineArgSet(int32_t index, BSTR* argument) {
    if (index < 0) {
        return;
    }
    try {
        // Taken straight from the caller's string: a picture's text is tens of millions of units.
        const BSTR units = argument ? *argument : nullptr;
        State().currentLine.SetArgument(static_cast<size_t>(index),
                                        std::u16string_view(units, SysStringLen(units)));
    } catch (const std::bad_alloc&) {
        // Out of memory: the line stays as it was.
    }
}

QV_EXPORT void SerWriteAddLine() {
    try {
        State().writeStore.AppendLine(State().currentLine);
    } catch (const std::bad_alloc&) {
        // Out of memory: the store stays as it was.
    }
}

QV_EXPORT int32_t SerWriteSave(const char* path) {
    return qvlib::SaveLineFile(path, State().writeStore);
}

QV_EXPORT void SerReadClear() {
    State().readStore.Clear();
}

QV_EXPORT int32_t SerReadLoad(const char* path) {
    return qvlib::LoadLineFile(path, State().readStore);
}

QV_EXPORT int32_t SerReadLineCount() {
    return BoundaryCount(State().readStore.LineCount());
}

QV_EXPORT void SerReadLineGet(int32_t index) {
    auto& state = State();
    if (!InRange(index, state.readStore.LineCount())) {
        return;
    }
    try {
        qvlib::SerLine copy = state.readStore.LineAt(static_cast<size_t>(index));
        state.currentLine = std::move(copy);
    } catch (const std::bad_alloc&) {
        // Out of memory: the current line stays as it was.
    }
}

QV_EXPORT int32_t SerLineArgCount() {
    return BoundaryCount(State().currentLine.ArgumentCount());
}

QV_EXPORT void SerLineArgGet(int32_t index, BSTR* argument) {
    const auto& line = State().currentLine;
    if (!argument || !InRange(index, line.ArgumentCount())) {
        return;
    }
    // Copied straight into the new string (an argument may be a picture of tens of megabytes); a
    // failed allocation leaves the caller's string as it was.
    const auto at = static_cast<size_t>(index);
    BSTR fresh = SysAllocStringLen(nullptr, static_cast<uint32_t>(line.ArgumentSize(at)));
    if (!fresh) {
        return;
    }
    line.CopyArgument(at, fresh);
    SysFreeString(*argument);
    *argument = fresh;
}
