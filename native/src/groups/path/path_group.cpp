/*
 * Builds the path group. The resolver lives in a shared slot that both the command and the set-up
 * capture. The set-up fills it from the platform folders, the executable's folder and the
 * configured identifier, and before that every call answers the unknown-path text.
 */
#include "groups/path/path_group.hpp"

#include <cstdint>
#include <memory>
#include <optional>

#include "groups/path/directory_resolver.hpp"

namespace sanelo::groups::path {
namespace {

struct ResolveDirectoryArgs {
    std::int64_t directory = 0;
    std::optional<std::string> path;
};

std::expected<ResolveDirectoryArgs, std::string> parseResolveDirectory(const ipc::ArgReader& reader) {
    auto directory = reader.required<std::int64_t>("directory");
    if (!directory) return std::unexpected(directory.error());
    // The range is checked while parsing, so an out-of-range code is an argument error naming the
    // value, not the unknown-path answer.
    if (!isDirectoryCode(*directory))
        return std::unexpected(reader.invalidArgs(
            "directory", "invalid value: integer `" + std::to_string(*directory) +
                             "`, expected a directory code from 1 to 23"));
    auto path = reader.optional<std::string>("path");
    // A non-string path is an argument error; an absent or null one leaves path as nullopt.
    if (!path) return std::unexpected(path.error());
    return ResolveDirectoryArgs{*directory, std::move(*path)};
}

}  // namespace

CommandGroup makePathGroup() {
    // Filled in by the set-up, which runs before any page can call.
    auto resolver = std::make_shared<std::unique_ptr<DirectoryResolver>>();

    CommandGroup group;
    group.name = "path";
    group.commands.emplace(
        "resolve_directory",
        ipc::simpleCommand<ResolveDirectoryArgs>(
            ipc::Execution::Sync, parseResolveDirectory,
            [resolver](ResolveDirectoryArgs args, ipc::CommandContext&) -> ipc::Outcome {
                if (!*resolver) return std::unexpected(std::string(kUnknownPath));
                auto folder = (*resolver)->resolve(args.directory);
                if (!folder) return std::unexpected(std::string(kUnknownPath));
                std::string result = std::move(*folder);
                // An empty path adds nothing, not even a separator. Otherwise one separator joins
                // the two, so AppData plus db/patients.db ends in app.sanelo.test/db/patients.db.
                if (args.path && !args.path->empty()) {
                    if (!result.ends_with('/')) result += '/';
                    result += *args.path;
                }
                return ipc::Json(result);
            }));
    group.setup = [resolver](GroupEnvironment& env) -> std::expected<void, std::string> {
        std::filesystem::path resources;
        // If the executable's path is unknown, resources stays empty and Resource answers the
        // unknown-path text.
        if (auto executable = env.services.processes.currentExecutable()) resources = executable->parent_path();
        *resolver = std::make_unique<DirectoryResolver>(env.services.folders, std::move(resources),
                                                        env.context.config.identifier);
        return {};
    };
    return group;
}

}  // namespace sanelo::groups::path
