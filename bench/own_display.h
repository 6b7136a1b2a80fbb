#pragma once

// Benchmarks that show their window on a real X server: an Xvfb of the benchmark's own, and running
// the benchmark again in a process of its own on a chosen Qt platform.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace benchdisplay {

// An Xvfb on a free display with one screen of the given size ("1280x1024x24"), ended with the
// object.
class XServer {
  public:
    explicit XServer(const char* screen) {
        int ready[2];
        if (pipe(ready) != 0) {
            return;
        }
        const std::string fd = std::to_string(ready[1]);
        std::vector<std::string> args{"Xvfb", "-displayfd", fd, "-nolisten", "tcp", "-screen", "0", screen};
        std::vector<char*> argv;
        for (std::string& arg : args) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, ready[0]);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ) != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        close(ready[1]);
        // It writes its display number once it takes connections.
        std::string number;
        pollfd wait{ready[0], POLLIN, 0};
        while (pid_ > 0 && poll(&wait, 1, 10000) == 1) {
            char c = 0;
            if (read(ready[0], &c, 1) != 1 || c == '\n') {
                break;
            }
            number += c;
        }
        close(ready[0]);
        if (!number.empty()) {
            display_ = ":" + number;
        }
    }
    ~XServer() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    // Empty when no server could be started.
    const std::string& display() const { return display_; }

  private:
    pid_t pid_ = -1;
    std::string display_;
};

// The argument that tells the benchmark it runs in the process RunSelfOn started.
constexpr const char* kRunArgument = "--run";

inline bool IsSelfRun(int argc, char** argv) {
    return argc > 1 && std::strcmp(argv[1], kRunArgument) == 0;
}

// Runs this program again with kRunArgument in a process of its own on the given Qt platform (on the
// X display given, when not empty); true when it exits with 0.
inline bool RunSelfOn(const char* platform, const std::string& display) {
    std::fflush(stdout);
    setenv("QT_QPA_PLATFORM", platform, 1);
    if (!display.empty()) {
        setenv("DISPLAY", display.c_str(), 1);
    }
    std::string self = std::filesystem::canonical("/proc/self/exe").string();
    std::string run = kRunArgument;
    char* argv[] = {self.data(), run.data(), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, environ) != 0) {
        return false;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace benchdisplay
