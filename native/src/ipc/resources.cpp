/*
 * Keeps one web view's resources in a map from id to shared pointer, guarded by one mutex. close
 * and clear take entries out under the lock and release them only after it is dropped.
 */
#include "ipc/resources.hpp"

namespace sanelo::ipc {

std::uint32_t WebViewResources::add(std::shared_ptr<Resource> resource) {
    std::lock_guard lock(mutex_);
    // Ids count up from 1; ids still in use are skipped, so add never replaces a live entry.
    do {
        ++lastRid_;
    } while (resources_.contains(lastRid_));
    resources_.emplace(lastRid_, std::move(resource));
    return lastRid_;
}

std::shared_ptr<Resource> WebViewResources::get(std::uint32_t rid) const {
    std::lock_guard lock(mutex_);
    auto found = resources_.find(rid);
    return found == resources_.end() ? nullptr : found->second;
}

bool WebViewResources::close(std::uint32_t rid) {
    std::shared_ptr<Resource> closed;
    {
        std::lock_guard lock(mutex_);
        auto found = resources_.find(rid);
        if (found == resources_.end()) return false;
        closed = std::move(found->second);
        resources_.erase(found);
    }
    // The resource is released outside the lock: its destructor may take time or call back.
    return true;
}

// The swapped-out entries are destroyed when the function returns, after the lock is released, for
// the same reason as in close.
void WebViewResources::clear() {
    std::unordered_map<std::uint32_t, std::shared_ptr<Resource>> released;
    {
        std::lock_guard lock(mutex_);
        released.swap(resources_);
    }
}

}  // namespace sanelo::ipc
