#pragma once

// What the worker tells the owner of a running Patcher, always held by shared pointer.

#include <string>

#include "library/updater/patcher.h"

namespace Orrelan::Patcher::Events {

struct Event {
    virtual ~Event() = default;
};

struct StateChangeEvent : Event {
    explicit StateChangeEvent(PatcherState newState) : state(newState) {}
    PatcherState state;
};

struct ErrorEvent : Event {
    explicit ErrorEvent(std::string text) : message(std::move(text)) {}
    std::string message;
};

struct FileChangeEvent : Event {
    explicit FileChangeEvent(FileProgress record) : progress(std::move(record)) {}
    FileProgress progress;
};

}  // namespace Orrelan::Patcher::Events
