/*
 * Builds the command group that lets a page record usage events: track_event parses a name and an
 * optional map of properties and hands them to a UsageEvents instance, which setup creates and
 * starts and exit stops. The command and both hooks share that instance through a heap-held
 * pointer slot that each of them captures, because the instance exists only once setup has run.
 * Until then, or if setup never runs, track_event accepts events and discards them.
 */
#include "groups/aptabase/aptabase_group.hpp"

#include <cstdio>
#include <memory>

#include "groups/aptabase/system_props.hpp"
#include "groups/aptabase/usage_events.hpp"

namespace sanelo::groups::aptabase {
namespace {

struct TrackEventArgs {
    std::string name;
    Json props;
};

// Fails with the reader's own error when name is missing or either value has the wrong type; a
// props that is present but not an object is rejected, and an absent one becomes an empty object.
std::expected<TrackEventArgs, std::string> parseTrackEvent(const ipc::ArgReader& reader) {
    auto name = reader.required<std::string>("name");
    if (!name) return std::unexpected(name.error());
    auto props = reader.optional<Json>("props");
    if (!props) return std::unexpected(props.error());
    if (*props && !(*props)->is_object())
        return std::unexpected(
            reader.invalidArgs("props", "invalid type: " + ipc::describeJsonType(**props) + ", expected a map"));
    return TrackEventArgs{std::move(*name), *props ? std::move(**props) : Json::object()};
}

}  // namespace

CommandGroup makeAptabaseGroup(std::string appKey) {
    return makeAptabaseGroup(AnalyticsSettings{std::move(appKey), std::nullopt, std::chrono::seconds(60)});
}

CommandGroup makeAptabaseGroup(AnalyticsSettings settings) {
    // Made by the set-up, before any page can call.
    auto events = std::make_shared<std::shared_ptr<UsageEvents>>();

    CommandGroup group;
    group.name = "aptabase";
    group.commands.emplace(
        "track_event", ipc::simpleCommand<TrackEventArgs>(
                           ipc::Execution::Sync, parseTrackEvent,
                           [events](TrackEventArgs args, ipc::CommandContext&) -> ipc::Outcome {
                               if (*events) (*events)->track(args.name, std::move(args.props));
                               // The page gets null back in every case, so it cannot tell a queued
                               // event from a discarded one.
                               return Json(nullptr);
                           }));
    group.setup = [events, settings](GroupEnvironment& env) -> std::expected<void, std::string> {
        // An explicit service takes precedence over the region looked up from the key; when
        // neither gives one, events are still accepted by UsageEvents but never sent.
        std::optional<ServiceAddress> service = settings.service ? settings.service : serviceForKey(settings.appKey);
        std::optional<AnalyticsClient> client;
        if (service) client.emplace(*service, settings.appKey);
        else std::fprintf(stderr, "sanelo: usage events: the application key names no known region; events are not sent\n");
        *events = std::make_shared<UsageEvents>(std::move(client),
                                                systemProps(env.context.package.version.toString()));
        (*events)->startLoop(env.runtimes.application().executor(), settings.uploadInterval);
        return {};
    };
    group.exit = [events] {
        if (*events) (*events)->stop();
    };
    return group;
}

}  // namespace sanelo::groups::aptabase
