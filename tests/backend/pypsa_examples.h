// PyPSA's own example networks (tests/fixtures/pypsa), as PyPSA writes them,
// imported into a network database as the import job imports them.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "backend/transfer/csv_folder.h"
#include "backend/transfer/netcdf_file.h"
#include "backend/transfer/pypsa_layout.h"
#include "db_utils/network_import.h"

namespace vt::test {

inline std::filesystem::path pypsa_example(const std::string& name) {
  return std::filesystem::path(VOLTARYNE_SOURCE_DIR) / "tests/fixtures/pypsa" / name;
}

// Imports the file as the import job does (line types and transformers
// turned into the database's lines) as network 1 of a new database at `path`.
inline void import_example(const std::filesystem::path& source, const std::string& path) {
  auto tables = source.extension() == ".nc" ? backend::read_netcdf_file(source) : backend::read_csv_folder(source);
  ASSERT_TRUE(tables.ok()) << tables.error();
  backend::prepare_for_database(*tables);
  db::ImportOptions options;
  options.network_name = source.stem().string();
  options.pypsa_file = true;
  auto imported = db::import_network_tables_into_file(path, *tables, options);
  ASSERT_TRUE(imported.ok()) << imported.error();
}

}  // namespace vt::test
