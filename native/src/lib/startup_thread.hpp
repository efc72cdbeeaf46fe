#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <string>

namespace sanelo {

enum class StartupThreadFailure { CouldNotCreate, Failed };

// Runs `work` on a new thread with the given stack size and waits for it. `Failed` means the
// work threw (its message is written to `failure` when given).
std::expected<void, StartupThreadFailure> runOnStartupThread(std::size_t stackBytes, const std::function<void()>& work,
                                                             std::string* failure = nullptr);

}  // namespace sanelo
