// Bare commands that only the test build serves, so end-to-end tests can watch the bridge
// itself: the order calls arrive in, and channel delivery.
#pragma once

#include "ipc/command.hpp"

namespace sanelo::ipc {

// `test_sequence`: answers 1, 2, 3, ... in the order calls arrive.
// `test_channel` {onEvent, messages}: sends each message on the channel from the command
// runtime, then drops the channel.
CommandTable testSeamCommands();

}  // namespace sanelo::ipc
