// The door to a network database file: opening a connection for one command
// call, and checking that the file carries the tables every command needs.
#pragma once

#include <string>

#include "db_utils/db_error.h"
#include "db_utils/sqlite.h"

namespace vt::db {

// Opens an existing network database for reading and writing, with foreign
// keys enforced, recursive triggers off and a 5000 ms busy wait. The path is a
// plain file name. A missing file is not created: it fails, like any file the
// engine cannot open, with ConnectionFailed "Failed to open database at {}: {}".
Result<sqlite::Connection, DbError> open_network_database(const std::string& path);

// Checks, in this order, that the tables networks, components,
// component_attributes, attribute_validation_rules and carriers exist (as
// tables; a view of the name does not count). The first one missing fails with
// Validation "Required table '{}' not found in database".
Result<void, DbError> check_required_tables(sqlite::Connection& db);

}  // namespace vt::db
