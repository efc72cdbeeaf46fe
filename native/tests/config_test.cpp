/*
 * Tests the built-in configuration. buildAppContext with empty input gives one main window with
 * fixed geometry and flags, an updater with a single endpoint built from build::kUpdateHost, and
 * package data whose parsed version prints the same string as the config. The tests also check the
 * generated window icon pixel by pixel, and the semantic-version parser's rejections and
 * precedence rules.
 */
#include <gtest/gtest.h>

#include "config/app_context.hpp"
#include "config/build_settings.hpp"
#include "config/semver.hpp"

namespace sanelo::config {
namespace {

TEST(AppContext, Constants) {
    AppContext context = buildAppContext({});
    EXPECT_EQ(context.config.name, "Sanelo");
    EXPECT_EQ(context.config.version, "1.8.2");
    EXPECT_EQ(context.config.identifier, "com.varnelstudios.sanelo");
    EXPECT_FALSE(context.config.contentSecurityPolicy.has_value());
    EXPECT_FALSE(context.config.freezePrototype);

    ASSERT_EQ(context.config.windows.size(), 1u);
    const WindowConfig& main = context.config.windows[0];
    EXPECT_EQ(main.label, "main");
    EXPECT_EQ(main.url, "index.html");
    EXPECT_EQ(main.title, "Sanelo");
    EXPECT_EQ(main.width, 800);
    EXPECT_EQ(main.height, 600);
    EXPECT_FALSE(main.center);
    // The || chain is false only when none of the position or size limits converts to true, that
    // is, when all of them are unset.
    EXPECT_FALSE(main.x || main.y || main.minWidth || main.maxWidth || main.minHeight || main.maxHeight);
    EXPECT_TRUE(main.resizable && main.maximizable && main.minimizable && main.closable);
    EXPECT_TRUE(main.visible && main.focus && main.focusable && main.decorations);
    EXPECT_FALSE(main.fullscreen || main.maximized || main.alwaysOnTop || main.useHttpsScheme);

    const UpdaterConfig& updater = context.config.groupSettings.updater;
    ASSERT_EQ(updater.endpoints.size(), 1u);
    // The endpoint is the https scheme, then the build-time host, then a fixed path.
    EXPECT_EQ(updater.endpoints[0], std::string("https://") + build::kUpdateHost +
                                        "/storage/v1/object/public/updates/latest.json");
    // Only the key's length is checked, not its content.
    EXPECT_EQ(updater.pubkey.size(), 152u);
    EXPECT_EQ(updater.windows.installMode, "passive");
    EXPECT_FALSE(updater.dangerousInsecureTransportProtocol || updater.dangerousAcceptInvalidCerts ||
                 updater.dangerousAcceptInvalidHostnames);

    EXPECT_EQ(context.package.name, "Sanelo");
    // The package version is a parsed SemVer, so this also checks that toString round-trips the
    // config string.
    EXPECT_EQ(context.package.version.toString(), "1.8.2");
    EXPECT_EQ(context.package.description, "Sanelo - Medical clinic management app");
    EXPECT_EQ(context.package.packageName, "sanelo");
    ASSERT_TRUE(context.assets);

    std::string key = build::kAnalyticsKey;
    // Only the shape of the key is checked: its length and its fixed prefix.
    EXPECT_EQ(key.size(), 15u);
    EXPECT_TRUE(key.starts_with("A-EU-"));
}

TEST(WindowIcon, BlueRingOnTransparent) {
    RgbaImage icon = windowIcon();
    // 1024 bytes is 16 × 16 pixels × 4 RGBA channels.
    ASSERT_EQ(icon.rgba.size(), 1024u);
    // Pixel (x, y) starts at byte (y*16+x)*4 and alpha is its fourth byte; for (8, 2) that is
    // (2*16+8)*4+3 = 163.
    auto alpha = [&](int x, int y) { return icon.rgba[static_cast<std::size_t>((y * 16 + x) * 4 + 3)]; };
    EXPECT_EQ(alpha(0, 0), 0);    // corner: outside the ring
    EXPECT_EQ(alpha(8, 8), 0);    // centre: the hole
    EXPECT_EQ(alpha(8, 2), 255);  // on the ring
    const auto* ring = &icon.rgba[(2 * 16 + 8) * 4];
    // In RGBA order ring[0] is red and ring[2] is blue.
    EXPECT_GT(ring[2], ring[0]);  // blue dominates
}

TEST(SemVer, ParseAndOrder) {
    auto v = parseSemVer("1.8.2");
    ASSERT_TRUE(v);
    EXPECT_EQ(v->major, 1u);
    EXPECT_EQ(v->minor, 8u);
    EXPECT_EQ(v->patch, 2u);
    EXPECT_TRUE(v->preRelease.empty() && v->build.empty());

    // The rejected inputs cover missing or extra numeric parts, leading zeros in numeric parts and
    // numeric pre-release identifiers, non-digits, empty identifiers, a trailing separator, a "v"
    // prefix, and a number too large to fit.
    for (const char* bad : {"", "1", "1.8", "1.8.2.0", "01.8.2", "1.8.x", "1.8.2-", "1.8.2+", "1.8.2-a..b", "v1.8.2",
                            "1.8.2-01", "99999999999999999999.0.0"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(parseSemVer(bad).has_value());
    }

    // Each pair is in increasing precedence.
    const std::pair<const char*, const char*> ordered[] = {
        {"1.8.2", "1.8.3"},         {"1.8.2", "2.0.0"},           {"1.8.2", "1.10.0"},
        {"1.0.0-alpha", "1.0.0"},   {"1.0.0-alpha", "1.0.0-alpha.1"}, {"1.0.0-alpha.1", "1.0.0-alpha.beta"},
        {"1.0.0-beta.2", "1.0.0-beta.11"}, {"1.0.0-rc.1", "1.0.0"},
    };
    // The pairs check numeric rather than text comparison (1.10.0 above 1.8.2, beta.11 above
    // beta.2), a pre-release ranking below its release, a numeric identifier ranking below an
    // alphanumeric one, and more identifiers ranking higher.
    for (const auto& [lower, higher] : ordered) {
        SCOPED_TRACE(std::string(lower) + " < " + higher);
        EXPECT_LT(*parseSemVer(lower), *parseSemVer(higher));
    }
    // Build metadata is ignored when comparing but kept by toString.
    EXPECT_EQ(*parseSemVer("1.8.2+build.5"), *parseSemVer("1.8.2"));
    EXPECT_EQ(parseSemVer("1.0.0-rc.1+b.2")->toString(), "1.0.0-rc.1+b.2");
}

}  // namespace
}  // namespace sanelo::config
