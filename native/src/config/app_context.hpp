// The configuration compiled into the program, gathered once at start-up into `AppContext`
// and read-only afterwards.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "assets/asset_table.hpp"
#include "config/access_grant.hpp"
#include "config/semver.hpp"
#include "config/window_icon.hpp"

namespace sanelo::config {

// One window's settings; every field defaults as a window declaration would.
struct WindowConfig {
    std::string label = "main";
    bool create = true;
    std::string url = "index.html";
    std::string title = "app";
    double width = 800;
    double height = 600;
    bool center = false;
    std::optional<double> x, y;
    std::optional<double> minWidth, minHeight, maxWidth, maxHeight;
    bool resizable = true;
    bool maximizable = true;
    bool minimizable = true;
    bool closable = true;
    bool decorations = true;
    bool shadow = true;
    bool visible = true;
    bool focus = true;
    bool focusable = true;
    bool fullscreen = false;
    bool maximized = false;
    bool transparent = false;
    bool alwaysOnTop = false;
    bool alwaysOnBottom = false;
    bool visibleOnAllWorkspaces = false;
    bool skipTaskbar = false;
    bool contentProtected = false;
    bool dragDropEnabled = true;
    bool useHttpsScheme = false;
    std::optional<bool> devtools;
    bool incognito = false;
    bool zoomHotkeysEnabled = false;
    bool javascriptDisabled = false;
    bool browserExtensionsEnabled = false;
    std::optional<std::string> userAgent, additionalBrowserArgs, proxyUrl, dataDirectory, backgroundColor;
};

struct WindowsInstallerConfig {
    std::string installMode = "passive";  // "passive", "basicUi" or "quiet"
    std::vector<std::string> installerArgs;
};

struct UpdaterConfig {
    std::vector<std::string> endpoints;
    std::string pubkey;
    WindowsInstallerConfig windows;
    bool dangerousInsecureTransportProtocol = false;
    bool dangerousAcceptInvalidCerts = false;
    bool dangerousAcceptInvalidHostnames = false;
};

struct SqlConfig {
    std::vector<std::string> preload;  // databases opened at start: none
};

struct GroupSettings {
    SqlConfig sql;
    UpdaterConfig updater;
};

struct ShellConfig {
    std::string name;
    std::string version;
    std::string identifier;
    std::vector<WindowConfig> windows;
    std::vector<CapabilityDeclaration> capabilities;
    std::optional<std::string> contentSecurityPolicy;
    bool freezePrototype = false;
    GroupSettings groupSettings;
};

struct PackageDetails {
    std::string name;
    SemVer version;
    std::string authors;
    std::string description;
    std::string packageName;
};

struct AppContext {
    ShellConfig config;
    PackageDetails package;
    std::optional<RgbaImage> defaultWindowIcon;
    AccessGrant accessGrant;
    std::unique_ptr<const assets::EmbeddedAssetTable> assets;
};

// The path of the update manifest on the update server.
inline constexpr const char* kUpdateManifestPath = "/storage/v1/object/public/updates/latest.json";

// Builds the context from the program's constants; a constant that does not parse throws,
// which ends the start-up thread abnormally.
AppContext buildAppContext(assets::EmbeddedAssetTable assets);

}  // namespace sanelo::config
