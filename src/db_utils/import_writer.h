// The writing of an import: a network's tables into an open network
// database, inside the caller's transaction. The carriers first, then every
// list's components and static values, then every list's series; the
// report says what was written, skipped and changed (network_import.h).
#pragma once

#include <functional>
#include <string_view>

#include "db_utils/network_import.h"
#include "db_utils/network_tables.h"
#include "db_utils/sqlite.h"
#include "foundation/result.h"

namespace vt::db {

// `path` names the file in the errors. `wrote_a_while`, when given, is
// called each time some megabytes of series have been written since its
// last call.
Result<ImportReport> write_network_tables(sqlite::Connection& db, std::string_view path, const NetworkTables& tables,
                                          const ImportOptions& options, std::function<void()> wrote_a_while = {});

}  // namespace vt::db
