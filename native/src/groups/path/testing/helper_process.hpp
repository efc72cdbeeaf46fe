// A helper program of a test (a loopback server): started with its standard output on a pipe,
// its first printed line read, and ended when the object is destroyed.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

extern char** environ;

namespace sanelo::testing {

// Thread contract: used by one thread.
class HelperProcess {
public:
    // argv[0] is the program's path.
    explicit HelperProcess(std::vector<std::string> argv) {
        int out[2];
        if (argv.empty() || ::pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::vector<char*> raw;
        for (auto& a : argv) raw.push_back(a.data());
        raw.push_back(nullptr);
        const int spawned = posix_spawn(&pid_, raw[0], &actions, nullptr, raw.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        if (spawned != 0) {
            ::close(out[0]);
            pid_ = 0;
            return;
        }
        FILE* stream = ::fdopen(out[0], "r");
        char line[4096] = {};
        if (std::fgets(line, sizeof line, stream)) firstLine_ = line;
        std::fclose(stream);
    }
    ~HelperProcess() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    HelperProcess(const HelperProcess&) = delete;
    HelperProcess& operator=(const HelperProcess&) = delete;

    // Empty when the program did not start or printed nothing.
    const std::string& firstLine() const { return firstLine_; }

private:
    pid_t pid_ = 0;
    std::string firstLine_;
};

}  // namespace sanelo::testing
