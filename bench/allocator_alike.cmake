# The test AllocatorLinkedAlike: each benchmark program runs on the allocator
# and settings of the program it measures (BACKEND_BENCH as BACKEND, BENCH as
# APPLICATION). jemalloc prints the options it runs with when the
# environment asks it to (stats_print, at exit); the programs are started so
# that they end at once, and the option lines of each pair must be the same.
# A program on the C library's allocator prints none, so a pair agrees only if
# neither or both run on jemalloc.
function(allocator_options program args out)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env MALLOC_CONF=stats_print:true ${program} ${args}
                  OUTPUT_VARIABLE stdout ERROR_VARIABLE stderr)
  string(REGEX MATCHALL "\n  opt\\.[^\n]*" options "${stdout}${stderr}")
  set(${out} "${options}" PARENT_SCOPE)
endfunction()

function(expect_alike program program_args bench what)
  allocator_options(${program} "${program_args}" of_program)
  allocator_options(${bench} "--benchmark_filter=^$" of_bench)
  if(NOT of_program STREQUAL of_bench)
    message(FATAL_ERROR "The benchmarks of ${what} run on other allocator settings than it.\n"
                        "${what}:${of_program}\nbenchmarks:${of_bench}")
  endif()
  list(LENGTH of_program count)
  message(STATUS "${what}: the same ${count} allocator options")
endfunction()

expect_alike(${BACKEND} "--no-such-option" ${BACKEND_BENCH} "the backend")
expect_alike(${APPLICATION} "--no-such-option" ${BENCH} "the application")
