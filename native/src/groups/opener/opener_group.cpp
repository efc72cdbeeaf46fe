#include "groups/opener/opener_group.hpp"

#include <memory>
#include <optional>

#include "groups/opener/page_address.hpp"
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

// The platform's services, given by the set-up before any page can call.
// Thread contract: written once by the set-up, read-only afterwards.
struct OpenerState {
    platform::Opener* opener = nullptr;
    const platform::KnownFolders* folders = nullptr;
};

// An address in the request's scope; a local file besides only one of the program's own pages.
bool mayOpen(const OpenerState& state, const std::string& url, const ipc::ScopeLists& scope) {
    if (!UrlScope(scope).allows(url)) return false;
    if (!isFileAddress(url)) return true;
    auto temp = state.folders ? state.folders->find(platform::KnownFolder::Temp) : std::nullopt;
    return temp && isOwnPageAddress(url, *temp);
}

}  // namespace

CommandGroup makeOpenerGroup() {
    auto state = std::make_shared<OpenerState>();

    CommandGroup group;
    group.name = "opener";
    group.commands.emplace(
        "open_url", ipc::simpleCommand<OpenUrlArgs>(
                        ipc::Execution::Async, parseOpenUrl,
                        [state](OpenUrlArgs args, ipc::CommandContext& ctx) -> ipc::Outcome {
                            if (!mayOpen(*state, args.url, ctx.scope)) {
                                std::string refusal = "Not allowed to open url " + args.url;
                                if (args.with) refusal += " with " + *args.with;
                                return std::unexpected(std::move(refusal));
                            }
                            if (!state->opener) return std::unexpected(std::string("no opener available"));
                            auto opened = state->opener->open(args.url);
                            if (!opened) return std::unexpected(opened.error());
                            return ipc::Json(nullptr);
                        }));
    group.pageScripts.emplace_back(kLinkClickScript);
    group.setup = [state](GroupEnvironment& env) -> std::expected<void, std::string> {
        state->opener = &env.services.opener;
        state->folders = &env.services.folders;
        return {};
    };
    return group;
}

}  // namespace sanelo::groups::opener
