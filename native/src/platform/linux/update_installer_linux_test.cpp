/*
 * Checks that this platform's update installer refuses both installer kinds, with an error naming
 * the kind and saying nothing was installed.
 */
#include <gtest/gtest.h>

#include "platform/update_installer.hpp"

namespace sanelo::platform {
namespace {

TEST(UpdateInstaller, RefusesEveryKindNamingIt) {
    auto installer = makeUpdateInstaller();
    for (InstallerKind kind : {InstallerKind::Msi, InstallerKind::Nsis}) {
        // Any body serves here: install() refuses from the kind alone and never reads these bytes.
        const std::uint8_t bytes[] = {'M', 'Z'};
        auto installed = installer->install(UpdateInstall{kind, bytes, std::nullopt, "Sanelo", "2.0.0", "passive", {}});
        ASSERT_FALSE(installed);
        EXPECT_EQ(installed.error(), "this platform cannot run the release's installer (" +
                                         std::string(installerKindName(kind)) + "); nothing was installed");
    }
}

}  // namespace
}  // namespace sanelo::platform
