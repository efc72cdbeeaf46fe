// The objects the shell holds for one web view, addressed by resource id.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "ipc/command.hpp"

namespace sanelo::ipc {

// Thread contract: thread-safe; a mutex guards the table.
class WebViewResources final : public ResourceTable {
public:
    std::uint32_t add(std::shared_ptr<Resource> resource) override;
    std::shared_ptr<Resource> get(std::uint32_t rid) const override;
    bool close(std::uint32_t rid) override;
    void clear() override;

private:
    mutable std::mutex mutex_;
    std::uint32_t lastRid_ = 0;
    std::unordered_map<std::uint32_t, std::shared_ptr<Resource>> resources_;
};

}  // namespace sanelo::ipc
