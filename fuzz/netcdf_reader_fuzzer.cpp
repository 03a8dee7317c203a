// libFuzzer entry over the NetCDF reader of model imports (see
// reader_inputs.h): any file must end in a network or an error text, never a
// crash, a hang, an allocation beyond the memory limit or a sanitizer report.
//
// Classic files only: a NetCDF-4 file is read by the HDF5 library in the
// reader program, whose crashes end that program and reach the caller as
// errors (tests replay past findings through it); fuzzing those inputs here
// would fuzz the library, whose hangs on crafted structures would stop the
// run long before the reader program's time bound.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "reader_inputs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3 || std::memcmp(data, "CDF", 3) != 0) return 0;
  if (!vt::fuzz::read_netcdf_input({reinterpret_cast<const char*>(data), size}, vt::fuzz::work_folder())) std::abort();
  return 0;
}
