/* Settings of jemalloc, the allocator the executables link (the sanitizer
 * builds keep their own). Freed pages stay with the process for reuse instead
 * of being handed back to the kernel as they age: reading and writing long
 * timeseries allocates and frees buffers of many megabytes per call, and
 * jemalloc's decay hands such pages back between two calls (any decay time
 * does: it follows the rate at which pages are freed, not their age), so
 * that each call faulted them in afresh, up to fifteen times slower. So that
 * a large call's pages do not stay for good, the application hands the free
 * pages back every few seconds (platform/free_memory.h). */
const char* malloc_conf = "dirty_decay_ms:-1";
