// libFuzzer entry over the CSV reader of model imports (see reader_inputs.h):
// any text must end in rows or an error text, never a crash, a hang or a
// sanitizer report, and rows read must read the same once written anew.
#include <cstdint>
#include <cstdlib>

#include "reader_inputs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!vt::fuzz::read_csv_input({reinterpret_cast<const char*>(data), size}, vt::fuzz::work_folder())) std::abort();
  return 0;
}
