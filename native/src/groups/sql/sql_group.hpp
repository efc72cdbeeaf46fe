#pragma once

#include "groups/sql/pool.hpp"
#include "ipc/command_group.hpp"

namespace sanelo::groups::sql {

// The `sql` group: load, execute, select and close over SQLite database files kept in the
// roaming application-data folder under the application identifier.
CommandGroup makeSqlGroup();
// The same group with other pool timings and limits.
CommandGroup makeSqlGroup(PoolOptions options);

}  // namespace sanelo::groups::sql
