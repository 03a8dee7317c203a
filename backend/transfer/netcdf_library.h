// What the reading and the writing of NetCDF files share of the library:
// an open data set closed when it goes, the library's error texts, and HDF5's
// diagnostics turned off.
#pragma once

#include <hdf5.h>
#include <netcdf.h>
#include <netcdf_filter.h>
#include <netcdf_mem.h>

#include <string>

namespace vt::backend {

// An open NetCDF data set, closed when it goes.
class NetcdfDataset {
 public:
  explicit NetcdfDataset(int id) : id_(id) {}
  NetcdfDataset(const NetcdfDataset&) = delete;
  NetcdfDataset& operator=(const NetcdfDataset&) = delete;
  ~NetcdfDataset() {
    if (id_ >= 0) nc_close(id_);
  }
  int id() const { return id_; }
  // Closes it, reporting a failure (a write that cannot be finished).
  int close() {
    int status = nc_close(id_);
    id_ = -1;
    return status;
  }
  // Closes a data set made with nc_create_mem, handing over its bytes
  // (malloc'd: the caller frees them).
  int close_to_memory(NC_memio& image) {
    int status = nc_close_memio(id_, &image);
    id_ = -1;
    return status;
  }

 private:
  int id_;
};

inline std::string nc_text(int status) { return nc_strerror(status); }

// NetCDF-4 probes optional HDF5 attributes that most files lack, and HDF5
// prints a diagnostic for each miss. Failures reach us as NetCDF status
// codes; the printout is only noise in the backend's output. The setting
// belongs to the calling thread, and jobs run on several.
inline void quiet_hdf5() {
  thread_local const bool quiet = [] { return H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr) >= 0; }();
  (void)quiet;
}

}  // namespace vt::backend
