// A PyPSA NetCDF file: the snapshots as the coordinate "snapshots" (PyPSA
// since 0.18: positions, with the times in "snapshots_snapshot", or
// "snapshots_timestep" with investment periods, and the weightings in
// "snapshots_<name>"; older files: times as numbers with "<unit> since
// <date>" units, or as texts); per component list
// the coordinate "{list}_i" of component names and a variable
// "{list}_{attribute}" per static attribute; per timeseries attribute a
// variable "{list}_t_{attribute}" over ("snapshots", "{list}_t_{attribute}_i")
// with its own coordinate of component names; the network's name in the
// global attribute "network_name".
#pragma once

#include <filesystem>

#include "db_utils/network_tables.h"
#include "foundation/result.h"

namespace vt::backend {

// The file is size- and format-checked (a NetCDF classic or NetCDF-4/HDF5
// signature) before the library opens it; errors name the file and what was
// wrong.
Result<db::NetworkTables> read_netcdf_file(const std::filesystem::path& path);

// Writes a NetCDF-4 file at `path` (a staged file: whatever is there is replaced).
Result<void> write_netcdf_file(const db::NetworkTables& tables, const std::filesystem::path& path);

// Whether the bytes begin like a NetCDF file.
bool looks_like_netcdf(std::string_view head);

// Whether the file is a NetCDF file holding a network (a snapshots variable).
bool is_network_netcdf_file(const std::filesystem::path& path);

}  // namespace vt::backend
