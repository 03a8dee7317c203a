// Handing memory that the process no longer uses back to the system.
//
// The executables' allocator (jemalloc, see allocator_settings.c) keeps the
// pages of freed blocks for reuse, since faulting them in afresh made calls
// on long timeseries many times slower. What a large call used would then
// stay with the process for good; the application calls this every few
// seconds, so that it stays only a short while.
#pragma once

namespace vt::platform {

// Returns the allocator's free pages to the system: jemalloc's, when the
// process runs on it, otherwise the C library's.
void release_free_memory();

}  // namespace vt::platform
