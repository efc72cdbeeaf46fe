#include "platform/update_installer.hpp"

namespace sanelo::platform {
namespace {

// Releases ship Windows installers only: this platform refuses every kind before anything is
// written, started, released or hidden, so the program keeps running and can try again.
// Thread contract: stateless.
class RefusingUpdateInstaller final : public UpdateInstaller {
public:
    std::expected<void, std::string> install(const UpdateInstall& update) override {
        return std::unexpected("this platform cannot run the release's installer (" +
                               std::string(installerKindName(update.kind)) + "); nothing was installed");
    }
};

}  // namespace

std::unique_ptr<UpdateInstaller> makeUpdateInstaller() { return std::make_unique<RefusingUpdateInstaller>(); }

}  // namespace sanelo::platform
