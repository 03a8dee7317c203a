# The test AllocatorLinkedAlike: the benchmarks (BENCH) run on the allocator
# and settings the backend (BACKEND) runs on. jemalloc prints the options it
# runs with when the environment asks it to (stats_print, at exit); both
# programs are started so that they end at once, and their option lines must
# be the same. A program that runs on the C library's allocator prints none,
# so the two agree only if neither or both run on jemalloc.
function(allocator_options program args out)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env MALLOC_CONF=stats_print:true ${program} ${args}
                  OUTPUT_VARIABLE stdout ERROR_VARIABLE stderr)
  string(REGEX MATCHALL "\n  opt\\.[^\n]*" options "${stdout}${stderr}")
  set(${out} "${options}" PARENT_SCOPE)
endfunction()

allocator_options(${BACKEND} "--no-such-option" backend)
allocator_options(${BENCH} "--benchmark_filter=^$" bench)
if(NOT backend STREQUAL bench)
  message(FATAL_ERROR "The benchmarks run on other allocator settings than the backend.\n"
                      "backend:${backend}\nbenchmarks:${bench}")
endif()
list(LENGTH backend count)
message(STATUS "The same ${count} allocator options")
