// `voltaryne-netcdf-reader`: the NetCDF library's reads of a user's file, in
// a process of their own (see backend/transfer/netcdf_file.h).
#include "backend/transfer/netcdf_file.h"
#include "foundation/sanitizers.h"

#ifdef VT_ADDRESS_SANITIZER
// A sanitized reader cannot bound its address space (the sanitizer's shadow
// takes more than any bound): a single allocation beyond 512 MiB fails
// instead, as it would past the bound on the small files tests read.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1:max_allocation_size_mb=512"; }
#endif

int main(int argc, char** argv) { return vt::backend::netcdf_reader_main(argc, argv); }
