#include "groups/sql/sql_group.hpp"

namespace sanelo::groups::sql {

CommandGroup makeSqlGroup() {
    CommandGroup group;
    group.name = "sql";
    return group;
}

}  // namespace sanelo::groups::sql
