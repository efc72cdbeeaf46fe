#pragma once

#include "ipc/command.hpp"

namespace sanelo {

// The application commands, sent as bare names (no group prefix).
ipc::CommandTable appCommands();

}  // namespace sanelo
