// NetCDF files the reader tests make with the library's own C interface
// (and HDF5's, for a chunk written as already compressed), and the reader
// program found among a process's children: what the tests of its memory,
// its end and its cancel share.
#pragma once

#include <gtest/gtest.h>
#include <hdf5.h>
#include <netcdf.h>
#include <signal.h>
#include <zlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace vt::backend::test_files {

namespace fs = std::filesystem;

inline void nc_ok(int status) { ASSERT_EQ(status, NC_NOERR) << nc_strerror(status); }

// The snapshots of a PyPSA file: `periods` hours from 2015.
inline void define_snapshots(int nc, std::size_t periods, int& dim, int& var, bool unlimited = false) {
  nc_ok(nc_def_dim(nc, "snapshots", unlimited ? NC_UNLIMITED : periods, &dim));
  nc_ok(nc_def_var(nc, "snapshots", NC_INT64, 1, &dim, &var));
  nc_ok(nc_put_att_text(nc, var, "units", 22, "hours since 2015-01-01"));
}

inline void write_snapshots(int nc, int var, std::size_t periods) {
  std::vector<long long> hours(periods);
  for (std::size_t i = 0; i < periods; ++i) hours[i] = static_cast<long long>(i);
  const std::size_t start = 0;
  nc_ok(nc_put_vara_longlong(nc, var, &start, &periods, hours.data()));
}

// A list of components named "<prefix><i>" over its own dimension.
inline void define_names(int nc, const std::string& coordinate, std::size_t count, int& dim, int& var) {
  nc_ok(nc_def_dim(nc, coordinate.c_str(), count, &dim));
  nc_ok(nc_def_var(nc, coordinate.c_str(), NC_STRING, 1, &dim, &var));
}

inline void write_names(int nc, int var, const std::string& prefix, std::size_t count) {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < count; ++i) names.push_back(prefix + std::to_string(i));
  std::vector<const char*> pointers;
  for (const auto& n : names) pointers.push_back(n.c_str());
  nc_ok(nc_put_var_string(nc, var, pointers.data()));
}

// A network of `columns` generators with a p_max_pu series over `periods`
// snapshots: its answer from the reader program is about periods * columns *
// 8 bytes, its file that or (compressed) a small part of it.
inline void write_series_file(const fs::path& path, std::size_t periods, std::size_t columns, bool compressed = false) {
  int nc = -1, snapshots_dim = 0, snapshots = 0, names_dim = 0, names = 0, series_names_dim = 0, series_names = 0,
      series = 0;
  nc_ok(nc_create(path.c_str(), NC_NETCDF4 | NC_CLOBBER, &nc));
  define_snapshots(nc, periods, snapshots_dim, snapshots);
  define_names(nc, "generators_i", columns, names_dim, names);
  define_names(nc, "generators_t_p_max_pu_i", columns, series_names_dim, series_names);
  const int dims[2] = {snapshots_dim, series_names_dim};
  nc_ok(nc_def_var(nc, "generators_t_p_max_pu", NC_DOUBLE, 2, dims, &series));
  if (compressed) nc_ok(nc_def_var_deflate(nc, series, 0, 1, 1));
  nc_ok(nc_enddef(nc));
  write_snapshots(nc, snapshots, periods);
  write_names(nc, names, "g", columns);
  write_names(nc, series_names, "g", columns);
  std::vector<double> values(periods * columns);
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<double>(i % 1000) / 1000.0;
  nc_ok(nc_put_var_double(nc, series, values.data()));
  nc_ok(nc_close(nc));
}

// `count` buses whose names are `length` characters each, in a character
// array compressed a name to a chunk: a small file of large names.
inline void write_long_names_file(const fs::path& path, std::size_t count, std::size_t length) {
  int nc = -1, snapshots_dim = 0, snapshots = 0, buses_dim = 0, length_dim = 0, buses = 0;
  nc_ok(nc_create(path.c_str(), NC_NETCDF4 | NC_CLOBBER, &nc));
  define_snapshots(nc, 3, snapshots_dim, snapshots);
  nc_ok(nc_def_dim(nc, "buses_i", count, &buses_dim));
  nc_ok(nc_def_dim(nc, "name_length", length, &length_dim));
  const int dims[2] = {buses_dim, length_dim};
  nc_ok(nc_def_var(nc, "buses_i", NC_CHAR, 2, dims, &buses));
  const std::size_t chunk[2] = {1, length};
  nc_ok(nc_def_var_chunking(nc, buses, NC_CHUNKED, chunk));
  nc_ok(nc_def_var_deflate(nc, buses, 0, 1, 9));
  nc_ok(nc_enddef(nc));
  write_snapshots(nc, snapshots, 3);
  std::string name(length, 'x');
  for (std::size_t i = 0; i < count; ++i) {
    const std::string number = std::to_string(i);
    name.replace(0, number.size(), number);
    const std::size_t start[2] = {i, 0}, edges[2] = {1, length};
    nc_ok(nc_put_vara_text(nc, buses, start, edges, name.data()));
  }
  nc_ok(nc_close(nc));
}

// A series of three values over an unlimited snapshots dimension, stored in
// one compressed chunk of `chunk_values` numbers. The chunk is compressed
// here a megabyte at a time and written as it is (HDF5's direct chunk
// write), so that making the file never holds the chunk.
inline void write_one_big_chunk_file(const fs::path& path, std::size_t chunk_values) {
  int nc = -1, snapshots_dim = 0, snapshots = 0, names_dim = 0, names = 0, series = 0;
  nc_ok(nc_create(path.c_str(), NC_NETCDF4 | NC_CLOBBER, &nc));
  define_snapshots(nc, 3, snapshots_dim, snapshots, /*unlimited=*/true);
  define_names(nc, "generators_t_p_max_pu_i", 1, names_dim, names);
  const int dims[2] = {snapshots_dim, names_dim};
  nc_ok(nc_def_var(nc, "generators_t_p_max_pu", NC_DOUBLE, 2, dims, &series));
  const std::size_t chunk[2] = {chunk_values, 1};
  nc_ok(nc_def_var_chunking(nc, series, NC_CHUNKED, chunk));
  nc_ok(nc_def_var_deflate(nc, series, 0, 1, 9));
  nc_ok(nc_enddef(nc));
  write_snapshots(nc, snapshots, 3);
  write_names(nc, names, "g", 1);
  nc_ok(nc_close(nc));

  // The chunk: three numbers, then zeros.
  std::vector<unsigned char> compressed;
  z_stream z{};
  ASSERT_EQ(deflateInit(&z, 9), Z_OK);
  std::vector<double> block(1 << 17, 0.0);
  std::vector<unsigned char> out(1 << 20);
  for (std::size_t done = 0; done < chunk_values;) {
    const std::size_t n = std::min(block.size(), chunk_values - done);
    if (done == 0) block[0] = 0.5, block[1] = 0.25, block[2] = 1.0;
    z.next_in = reinterpret_cast<Bytef*>(block.data());
    z.avail_in = static_cast<uInt>(n * sizeof(double));
    done += n;
    const int flush = done == chunk_values ? Z_FINISH : Z_NO_FLUSH;
    do {
      z.next_out = out.data();
      z.avail_out = static_cast<uInt>(out.size());
      deflate(&z, flush);
      compressed.insert(compressed.end(), out.data(), out.data() + (out.size() - z.avail_out));
    } while (z.avail_out == 0);
    block[0] = block[1] = block[2] = 0.0;
  }
  deflateEnd(&z);

  const hid_t file = H5Fopen(path.c_str(), H5F_ACC_RDWR, H5P_DEFAULT);
  ASSERT_GE(file, 0);
  const hid_t dataset = H5Dopen2(file, "generators_t_p_max_pu", H5P_DEFAULT);
  ASSERT_GE(dataset, 0);
  const hsize_t extent[2] = {3, 1};
  EXPECT_GE(H5Dset_extent(dataset, extent), 0);
  const hsize_t offset[2] = {0, 0};
  EXPECT_GE(H5Dwrite_chunk(dataset, H5P_DEFAULT, 0, offset, compressed.size(), compressed.data()), 0);
  H5Dclose(dataset);
  H5Fclose(file);
}

// The children of `parent` whose command name begins with `name` (the
// system keeps 15 characters of it).
inline std::vector<pid_t> children_named(pid_t parent, std::string name) {
  name = name.substr(0, 15);
  std::vector<pid_t> found;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    const std::string pid = entry.path().filename().string();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(entry.path() / "stat");
    std::string line;
    if (!std::getline(in, line)) continue;
    const auto open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close + 4 >= line.size()) continue;
    const std::string comm = line.substr(open + 1, close - open - 1);
    // After the name: the state, then the parent's pid.
    std::istringstream rest(line.substr(close + 1));
    std::string state;
    pid_t ppid = 0;
    if ((rest >> state >> ppid) && ppid == parent && comm.starts_with(name))
      found.push_back(static_cast<pid_t>(std::stoi(pid)));
  }
  return found;
}

// Waits for a child of `parent` running the program `name`.
inline std::optional<pid_t> wait_for_child(pid_t parent, const std::string& name,
                                           std::chrono::seconds patience = std::chrono::seconds(30)) {
  const auto until = std::chrono::steady_clock::now() + patience;
  while (std::chrono::steady_clock::now() < until) {
    if (auto found = children_named(parent, name); !found.empty()) return found.front();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return std::nullopt;
}

}  // namespace vt::backend::test_files
