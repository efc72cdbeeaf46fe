// Bare commands that only the test build serves, so end-to-end tests can watch the bridge
// itself: the order calls arrive in, and channel delivery.
#pragma once

#include "ipc/command.hpp"
#include "ipc/request.hpp"

namespace sanelo::ipc {

// `test_sequence`: answers 1, 2, 3, ... in the order calls arrive.
// `test_channel` {onEvent, messages}: sends each message on the channel from the command
// runtime, then drops the channel.
CommandTable testSeamCommands();

// When SANELO_TEST_CALL_LOG names a file, appends the call to it as one line of JSON,
// {"cmd": command, "args": arguments} (a raw body as {"rawBytes": its length}), so that a
// benchmark can replay exactly the statements the page sent. Does nothing otherwise.
// Thread contract: UI thread only.
void recordCall(const IpcCall& call);

}  // namespace sanelo::ipc
