#pragma once

// Starting an installer step as a child process and asking whether it has ended.

#include <sys/types.h>

#include <string>
#include <vector>

namespace drvsetup {

struct StartResult {
    pid_t pid = 0;  // the new process, 0 when it could not be started
    int error = 0;  // the system's error code when it could not be started
};

// Runs the program at path (no search, no shell) with path as its first argument followed by
// arguments, in the caller's environment and current folder; no descriptor beyond the standard
// three is passed on.
StartResult StartChild(const std::string& path, const std::vector<std::string>& arguments);

enum class ChildStatus { kRunning, kEnded };

// Collects the child without blocking. A child the system no longer knows counts as ended, so a
// failed query can never keep the caller waiting for ever; an interrupted query is tried again.
ChildStatus PollChild(pid_t pid);

}  // namespace drvsetup
