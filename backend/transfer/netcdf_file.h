// A PyPSA NetCDF file: the snapshots as the coordinate "snapshots" (PyPSA
// since 0.18: positions, with the times in "snapshots_snapshot", or
// "snapshots_timestep" with investment periods, and the weightings in
// "snapshots_<name>"; older files: times as numbers with "<unit> since
// <date>" units, or as texts); per component list
// the coordinate "{list}_i" of component names and a variable
// "{list}_{attribute}" per static attribute; per timeseries attribute a
// variable "{list}_t_{attribute}" over ("snapshots", "{list}_t_{attribute}_i")
// with its own coordinate of component names; the network's name in the
// global attribute "network_name".
//
// The work is split by job: netcdf_file_check.cpp checks a file before the
// library opens it (size, signature, a classic file's header),
// netcdf_read.cpp reads it with the library, netcdf_reader_program.cpp runs
// that read in a program of its own for the backend, and netcdf_write.cpp
// writes a network out.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>

#include "backend/transfer/pypsa_layout.h"
#include "db_utils/network_tables.h"
#include "foundation/result.h"

namespace vt::backend {

// The file is size- and format-checked (a NetCDF classic or NetCDF-4/HDF5
// signature) before the library opens it; errors name the file and what was
// wrong. The library itself runs in a program of its own
// (`voltaryne-netcdf-reader`, beside this executable): it trusts the HDF5
// structures of a NetCDF-4 file, and a damaged one can crash it. Such a crash
// ends that program only, and the caller gets an error naming the file. Each
// read having its process to itself, reads may also run on several threads.
//
// `cancelled` is asked every moment while the program runs (a job's cancel,
// which the backend's own SIGTERM also sets): once it answers true, the
// program is ended (SIGTERM, then SIGKILL) and the read fails with
// kNetcdfReadCancelledText. A program stopped by a signal (SIGSTOP) is ended
// after a second, failing the read, so that it never holds the job queue.
using CancelCheck = std::function<bool()>;
inline constexpr std::string_view kNetcdfReadCancelledText = "The NetCDF read was cancelled";
Result<db::NetworkTables> read_netcdf_file(const std::filesystem::path& path, const CancelCheck& cancelled = {});

// The same read with the series still coming: a file's snapshots, network
// name and static tables (with a table for each list that only has series),
// its series read from the reader program on a thread of their own, so that
// an import can write the tables meanwhile. Dropping `series` before it is
// taken ends the reader program.
struct NetcdfFileStart {
  db::NetworkTables tables;
  SeriesReading series;
};
Result<NetcdfFileStart> start_reading_netcdf_file(const std::filesystem::path& path, CancelCheck cancelled = {});

// The same read in this process, for the reader program and for tests of
// the reading itself: the library's faults on a damaged file are this
// process's.
Result<db::NetworkTables> read_netcdf_file_here(const std::filesystem::path& path);

// The reader program's entry: `voltaryne-netcdf-reader read|probe FILE`
// writes its answer to standard output (netcdf_reader_program.cpp). Its
// address space is bounded by what it maps at its start (about 64 MiB,
// mostly the libraries' code), plus the memory what it holds of the file may
// take (read_memory_budget; counted as it reads), plus this margin for what
// the libraries hold of their own: HDF5's metadata and chunk caches (kept
// small while reading) and the C library's allocator. Measured beyond what
// the read counts: at most 6 MiB, on PyPSA's example networks, a year of
// hourly series and texts of a megabyte each; the margin leaves ten times
// that.
inline constexpr std::uint64_t kNetcdfReaderMemoryMargin = 64ull << 20;
inline constexpr const char* kNetcdfReaderProgram = "voltaryne-netcdf-reader";
int netcdf_reader_main(int argc, char** argv);

// Writes a NetCDF-4 file at `path` (a staged file: whatever is there is replaced).
Result<void> write_netcdf_file(const db::NetworkTables& tables, const std::filesystem::path& path);

// Whether the bytes begin like a NetCDF file.
bool looks_like_netcdf(std::string_view head);

// Whether the file is a NetCDF file holding a network (a snapshots variable),
// asked of the reader program; and the same in this process.
bool is_network_netcdf_file(const std::filesystem::path& path);
bool is_network_netcdf_file_here(const std::filesystem::path& path);

}  // namespace vt::backend
