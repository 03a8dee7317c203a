// A network's tables as bytes, for handing them from one process to another
// (the NetCDF reader program to the backend): every field of NetworkTables,
// length-prefixed, numbers in this machine's own byte order. Not a file
// format: both ends are built from the same sources.
#pragma once

#include <string>
#include <string_view>

#include "db_utils/network_tables.h"
#include "foundation/result.h"

namespace vt::backend {

std::string network_tables_bytes(const db::NetworkTables& tables);

// Fails on bytes cut short or holding more than the tables.
Result<db::NetworkTables> network_tables_from_bytes(std::string_view bytes);

}  // namespace vt::backend
