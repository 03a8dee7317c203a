/* Settings of jemalloc, the allocator the executables link (the sanitizer
 * builds keep their own). Freed pages stay with the process for reuse instead
 * of being handed back to the kernel on a timer: reading and writing long
 * timeseries allocates and frees buffers of many megabytes per call, and
 * faulting those pages in afresh each time made such calls up to fifteen
 * times slower. The cost is that the process keeps its peak footprint. */
const char* malloc_conf = "dirty_decay_ms:-1";
