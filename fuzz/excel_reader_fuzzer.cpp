// libFuzzer entry over the workbook reader of model imports (see
// reader_inputs.h): any workbook must end in a network or an error text,
// never a crash, a hang, an allocation beyond the memory limit or a
// sanitizer report.
#include <cstdint>
#include <cstdlib>

#include "reader_inputs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!vt::fuzz::read_workbook_input({reinterpret_cast<const char*>(data), size}, vt::fuzz::work_folder())) std::abort();
  return 0;
}
