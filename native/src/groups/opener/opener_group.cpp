#include "groups/opener/opener_group.hpp"

#include <memory>
#include <optional>

#include "groups/opener/url_scope.hpp"
#include "opener/link_click_script.hpp"

namespace sanelo::groups::opener {
namespace {

struct OpenUrlArgs {
    std::string url;
    // Only named in a refusal: every allowed address goes to the desktop's default handler,
    // since a page could otherwise start a program of its choice (even one it wrote itself).
    std::optional<std::string> with;
};

std::expected<OpenUrlArgs, std::string> parseOpenUrl(const ipc::ArgReader& reader) {
    auto url = reader.required<std::string>("url");
    if (!url) return std::unexpected(url.error());
    auto with = reader.optional<std::string>("with");
    if (!with) return std::unexpected(with.error());
    return OpenUrlArgs{std::move(*url), std::move(*with)};
}

}  // namespace

CommandGroup makeOpenerGroup() {
    // The desktop's opener, given by the set-up before any page can call.
    auto opener = std::make_shared<platform::Opener*>(nullptr);

    CommandGroup group;
    group.name = "opener";
    group.commands.emplace(
        "open_url", ipc::simpleCommand<OpenUrlArgs>(
                        ipc::Execution::Async, parseOpenUrl,
                        [opener](OpenUrlArgs args, ipc::CommandContext& ctx) -> ipc::Outcome {
                            if (!UrlScope(ctx.scope).allows(args.url)) {
                                std::string refusal = "Not allowed to open url " + args.url;
                                if (args.with) refusal += " with " + *args.with;
                                return std::unexpected(std::move(refusal));
                            }
                            if (!*opener) return std::unexpected(std::string("no opener available"));
                            auto opened = (*opener)->open(args.url);
                            if (!opened) return std::unexpected(opened.error());
                            return ipc::Json(nullptr);
                        }));
    group.pageScripts.emplace_back(kLinkClickScript);
    group.setup = [opener](GroupEnvironment& env) -> std::expected<void, std::string> {
        *opener = &env.services.opener;
        return {};
    };
    return group;
}

}  // namespace sanelo::groups::opener
