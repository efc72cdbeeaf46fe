// Starts testing/update_server.py (the loopback update server) for the updater's tests and
// benchmark; stops it and removes its folder when destroyed.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "helper_process.hpp"

namespace sanelo::testing {

// The loopback update server with its test CA and release key.
// Thread contract: used by the test thread only.
class UpdateServer {
public:
    explicit UpdateServer(std::string python3 = SANELO_PYTHON3, std::string script = SANELO_UPDATE_SERVER) {
        std::string pattern = (std::filesystem::temp_directory_path() / "sanelo-updates-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) return;
        dir_ = pattern;
        process_ = std::make_unique<HelperProcess>(std::vector<std::string>{python3, script, dir_.string()});
        started_ = nlohmann::json::parse(process_->firstLine(), nullptr, false);
    }
    ~UpdateServer() {
        process_.reset();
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
    std::unique_ptr<HelperProcess> process_;
    nlohmann::json started_;
};

}  // namespace sanelo::testing
