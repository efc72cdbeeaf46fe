/*
 * Builds the start-up context from constants. It fills a ShellConfig with one main window, the
 * main capability, and the updater endpoint, key and install mode. It parses the version string
 * into a SemVer for the package details and derives the access grant from the capabilities. It
 * moves the embedded asset table into an owned const pointer. A version that does not parse throws
 * std::runtime_error.
 */
#include "config/app_context.hpp"

#include <stdexcept>

#include "config/build_settings.hpp"

namespace sanelo::config {

AppContext buildAppContext(assets::EmbeddedAssetTable assets) {
    ShellConfig config;
    config.name = "Sanelo";
    config.version = "1.8.2";
    config.identifier = "com.varnelstudios.sanelo";

    WindowConfig main;
    main.label = "main";
    main.url = "index.html";
    main.title = "Sanelo";
    main.width = 800;
    main.height = 600;

    config.capabilities.push_back(mainCapability());
    config.contentSecurityPolicy = std::nullopt;
    config.freezePrototype = false;
    config.windows.push_back(std::move(main));

    config.groupSettings.updater.endpoints.push_back(std::string("https://") + build::kUpdateHost +
                                                     kUpdateManifestPath);
    config.groupSettings.updater.pubkey = build::kUpdatePublicKey;
    config.groupSettings.updater.windows.installMode = "passive";

    // The version is parsed here; "1.8.2" gives major 1, minor 8, patch 2 with no pre-release or
    // build identifiers.
    auto version = parseSemVer(config.version);
    if (!version) throw std::runtime_error("invalid package version: " + version.error());
    PackageDetails package{"Sanelo", *version, "Varnel Studios", "Sanelo - Medical clinic management app", "sanelo"};

    // The grant is read from config.capabilities here because config is moved into the context on
    // the next statement.
    AccessGrant grant = resolveAccessGrant(config.capabilities);

    AppContext context{std::move(config), std::move(package), windowIcon(), std::move(grant),
                       std::make_unique<const assets::EmbeddedAssetTable>(std::move(assets))};
    return context;
}

}  // namespace sanelo::config
