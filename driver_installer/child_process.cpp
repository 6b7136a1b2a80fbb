/*
 * Starts a program with posix_spawn from a null-terminated argv whose first entry is path itself,
 * and polls it with a non-blocking waitpid. A StartResult holds the new pid or, with pid 0, the
 * error code from whichever spawn call failed.
 */
#include "driver_installer/child_process.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>

extern char** environ;

namespace drvsetup {

StartResult StartChild(const std::string& path, const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    if (const int code = posix_spawn_file_actions_init(&actions); code != 0) {
        return {0, code};
    }
    StartResult result;
    // Closes every descriptor from 3 up in the child; if this action cannot be added, nothing is
    // started and its error is returned.
    int code = posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    if (code == 0) {
        code = posix_spawn(&result.pid, path.c_str(), &actions, nullptr, argv.data(), environ);
    }
    posix_spawn_file_actions_destroy(&actions);
    if (code != 0) {
        return {0, code};
    }
    return result;
}

ChildStatus PollChild(pid_t pid) {
    int status = 0;
    const pid_t answer = waitpid(pid, &status, WNOHANG);
    if (answer == pid) {
        return ChildStatus::kEnded;
    }
    if (answer == 0) {
        return ChildStatus::kRunning;
    }
    // waitpid failed: only ECHILD means ended; any other error reports running, so the caller's
    // next poll asks again.
    return errno == ECHILD ? ChildStatus::kEnded : ChildStatus::kRunning;
}

}  // namespace drvsetup
