// Starts testing/update_server.py (the loopback update server) for the updater's tests and
// benchmark; stops it and removes its folder when destroyed.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

extern char** environ;

namespace sanelo::testing {

// The loopback update server with its test CA and release key.
// Thread contract: used by the test thread only.
class UpdateServer {
public:
    explicit UpdateServer(std::string python3 = SANELO_PYTHON3, std::string script = SANELO_UPDATE_SERVER) {
        std::string pattern = (std::filesystem::temp_directory_path() / "sanelo-updates-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) return;
        dir_ = pattern;
        int out[2];
        if (::pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::vector<std::string> args{python3, script, dir_.string()};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        const int spawned = posix_spawn(&pid_, python3.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        if (spawned != 0) {
            ::close(out[0]);
            pid_ = 0;
            return;
        }
        FILE* stream = ::fdopen(out[0], "r");
        char line[4096] = {};
        if (std::fgets(line, sizeof line, stream)) started_ = nlohmann::json::parse(line, nullptr, false);
        std::fclose(stream);
    }
    ~UpdateServer() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
    }

    bool ready() const { return started_.is_object() && started_.contains("base"); }
    std::string url(const std::string& path) const { return started_["base"].get<std::string>() + path; }
    std::filesystem::path ca() const { return started_["ca"].get<std::string>(); }
    std::string pubkey() const { return started_["pubkey"].get<std::string>(); }
    void forget() const { std::filesystem::remove(dir_ / "requests.jsonl"); }
    std::vector<nlohmann::json> requests() const {
        std::vector<nlohmann::json> lines;
        std::ifstream in(dir_ / "requests.jsonl");
        for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
        return lines;
    }

private:
    std::filesystem::path dir_;
    pid_t pid_ = 0;
    nlohmann::json started_;
};

}  // namespace sanelo::testing
