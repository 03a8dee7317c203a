# Every third-party library comes from Debian's packages (scripts/setup.sh installs them).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(nlohmann_json 3.10 REQUIRED)
find_package(fmt REQUIRED)
find_package(spdlog REQUIRED)
find_package(Boost 1.74 REQUIRED)
pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)
pkg_check_modules(ZSTD REQUIRED IMPORTED_TARGET libzstd)
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
# The outbound HTTP client (libcurl4-openssl-dev).
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
# The analysis backend's LP solver, COIN-OR Clp.
pkg_check_modules(CLP REQUIRED IMPORTED_TARGET clp)
pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
# Signatures of downloaded updates (minisign: Ed25519 and BLAKE2b).
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
# Reading update packages (gzip-compressed tar archives).
pkg_check_modules(ARCHIVE REQUIRED IMPORTED_TARGET libarchive)
# The assistant's API key in the desktop keyring (Secret Service).
pkg_check_modules(SECRET REQUIRED IMPORTED_TARGET libsecret-1)
# Outbound HTTP, update packages and the keyring are compiled against these
# libraries' headers but not linked: each is opened on first use
# (src/platform/on_demand_library.h), so that a start which never needs them
# does not load them and the forty libraries they bring.
foreach(dep CURL ARCHIVE SECRET)
  add_library(vt_headers_${dep} INTERFACE)
  target_include_directories(vt_headers_${dep} SYSTEM INTERFACE ${${dep}_INCLUDE_DIRS})
  target_compile_options(vt_headers_${dep} INTERFACE ${${dep}_CFLAGS_OTHER})
endforeach()
pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1)
# The event loop of browser mode and the D-Bus call to the file manager,
# without GTK.
pkg_check_modules(GIO REQUIRED IMPORTED_TARGET gio-unix-2.0)
# Page codecs of the Parquet timeseries blobs.
pkg_check_modules(VT_CODECS REQUIRED IMPORTED_TARGET snappy libzstd libbrotlidec liblz4 zlib)
# The executables' allocator: commands build and free many small JSON and
# record objects on worker threads, which glibc's per-thread arenas serve
# several times slower. Sanitizer builds keep their own allocator.
pkg_check_modules(JEMALLOC REQUIRED IMPORTED_TARGET jemalloc)
# Links a program with that allocator: the application with its settings
# (src/platform/allocator_settings.c: freed pages kept), the backend
# (AS_BACKEND) with jemalloc's own, and each benchmark program as the program
# it measures. The test AllocatorLinkedAlike (bench/allocator_alike.cmake)
# holds each benchmark program to its program's settings.
function(voltaryne_link_allocator target)
  cmake_parse_arguments(A "AS_BACKEND" "" "" ${ARGN})
  if(NOT VOLTARYNE_SANITIZE)
    if(NOT A_AS_BACKEND)
      target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/src/platform/allocator_settings.c)
    endif()
    target_link_libraries(${target} PRIVATE PkgConfig::JEMALLOC)
  endif()
endfunction()
# The backend's data transfers: NetCDF files, and Excel workbooks written
# (libxlsxwriter) and read (minizip for the archive, expat for its XML);
# HDF5 below NetCDF-4, linked only to keep its diagnostics off standard error.
pkg_check_modules(TRANSFER_LIBS REQUIRED IMPORTED_TARGET netcdf hdf5 xlsxwriter minizip expat)
