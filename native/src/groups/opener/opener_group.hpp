#pragma once

#include "ipc/command_group.hpp"

namespace sanelo::groups::opener {

// The `opener` group: `open_url` opens an address in its scope with the desktop's default
// handler (of local files, only the program's own pages in its temporary directory); its page
// script hands external link clicks to it.
CommandGroup makeOpenerGroup();

}  // namespace sanelo::groups::opener
