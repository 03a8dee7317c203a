// The checks a NetCDF file passes before the library opens it: a regular
// file within the size limit, a NetCDF signature (classic CDF-1, CDF-2 or
// CDF-5, or NetCDF-4's HDF5), and for a classic file a header whose counts
// fit in its bytes. They run in the backend, so that most bad files need no
// reader program, and again in the reader program before the library opens
// the file.
#pragma once

#include <filesystem>

#include "foundation/result.h"

namespace vt::backend {

// Fails with a text naming the file and what is wrong with it.
Result<void> check_netcdf_file(const std::filesystem::path& path);

}  // namespace vt::backend
