/*
 * Builds the `fs` command group, whose one command writes the invoke body to a file. The handler
 * takes the target from the `path` header and the options from the `options` header, joins
 * relative paths onto a resolved base directory, and passes the write to writeCheckedFile inside a
 * PathScope made from the request scope and the Temp folder. The command and the setup hook share
 * one FsState through a shared_ptr, and setup fills it before calls rely on it.
 */
#include "groups/fs/fs_group.hpp"

#include <memory>

#include "groups/fs/write_file.hpp"
#include "groups/path/directory_resolver.hpp"

namespace sanelo::groups::fs {
namespace {

struct WriteFileArgs {
    ipc::Bytes contents;
};

// A body that takeRawBody cannot give as bytes, such as a JSON object or an array holding 256, is
// refused here before any header is read.
std::expected<WriteFileArgs, std::string> parseWriteFile(const ipc::ArgReader& reader) {
    auto body = reader.takeRawBody();
    if (!body) return std::unexpected(std::string("unexpected invoke body"));
    return WriteFileArgs{std::move(*body)};
}

// What the set-up gives the commands. Thread contract: written once by the set-up before any
// call, read-only afterwards.
struct FsState {
    const platform::KnownFolders* folders = nullptr;
    std::unique_ptr<path::DirectoryResolver> directories;
};

std::expected<void, std::string> writeFile(const FsState& state, const WriteFileArgs& args,
                                           const ipc::CommandContext& ctx) {
    auto target = pathFromHeader(ctx.headers);
    if (!target) return std::unexpected(target.error());
    auto optionsHeader = ctx.headers.find("options");
    WriteOptions options = parseWriteOptions(
        optionsHeader == ctx.headers.end() ? std::nullopt : std::optional<std::string>(optionsHeader->second));
    // Checked on the path as sent, before any base directory is prefixed, so `../` is refused
    // whether or not baseDir is set.
    if (auto plain = checkNoParentComponent(*target); !plain) return plain;

    std::string path = std::move(*target);
    // A path starting with '/' ignores baseDir; otherwise a missing resolver (setup not run) or an
    // unresolvable base fails with kUnknownPath.
    if (options.baseDir && !path.starts_with('/')) {
        if (!state.directories) return std::unexpected(std::string(path::kUnknownPath));
        auto base = state.directories->resolve(*options.baseDir);
        if (!base) return std::unexpected(std::string(path::kUnknownPath));
        if (!base->ends_with('/')) *base += '/';
        path = *base + path;
    }

    // Stays empty when setup has not run or no Temp folder is known; the lookup runs on every
    // call, so a later change to the folders is seen.
    std::filesystem::path temp;
    if (state.folders)
        if (auto found = state.folders->find(platform::KnownFolder::Temp)) temp = *found;
    PathScope scope(ctx.scope, temp);
    return writeCheckedFile(path, args.contents, options, scope);
}

}  // namespace

CommandGroup makeFsGroup() {
    auto state = std::make_shared<FsState>();

    CommandGroup group;
    group.name = "fs";
    group.commands.emplace(
        "write_file", ipc::simpleCommand<WriteFileArgs>(
                          ipc::Execution::Async, parseWriteFile,
                          [state](WriteFileArgs args, ipc::CommandContext& ctx) -> ipc::Outcome {
                              auto written = writeFile(*state, args, ctx);
                              if (!written) return std::unexpected(written.error());
                              return ipc::Json(nullptr);
                          }));
    group.setup = [state](GroupEnvironment& env) -> std::expected<void, std::string> {
        state->folders = &env.services.folders;
        std::filesystem::path resources;
        if (auto executable = env.services.processes.currentExecutable()) resources = executable->parent_path();
        state->directories = std::make_unique<path::DirectoryResolver>(env.services.folders, std::move(resources),
                                                                       env.context.config.identifier);
        return {};
    };
    return group;
}

}  // namespace sanelo::groups::fs
