// Small helpers the transfer tests share: a zip archive of given parts (a
// workbook made by hand) and one value read back from a database.
#pragma once

#include <gtest/gtest.h>

#include <minizip/zip.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "db_utils/sqlite.h"

namespace vt::backend::test_files {

// A zip archive of the given parts, each deflated.
inline void write_zip(const std::filesystem::path& path, const std::vector<std::pair<std::string, std::string>>& parts) {
  zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  ASSERT_NE(zip, nullptr);
  for (const auto& [name, bytes] : parts) {
    ASSERT_EQ(zipOpenNewFileInZip64(zip, name.c_str(), nullptr, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                    Z_DEFAULT_COMPRESSION, 0),
              ZIP_OK);
    ASSERT_EQ(zipWriteInFileInZip(zip, bytes.data(), static_cast<unsigned>(bytes.size())), ZIP_OK);
    ASSERT_EQ(zipCloseFileInZip(zip), ZIP_OK);
  }
  ASSERT_EQ(zipClose(zip, nullptr), ZIP_OK);
}

// The first column of the first row the query answers.
template <class T>
T scalar(sqlite::Connection& db, const std::string& sql) {
  auto stmt = db.prepare(sql);
  EXPECT_TRUE(stmt.ok()) << sql;
  if (!stmt.ok()) return T{};
  auto v = stmt->query_one([](const sqlite::Row& r) { return r.get<T>(0); });
  EXPECT_TRUE(v.ok()) << sql;
  return v.ok() ? *v : T{};
}

}  // namespace vt::backend::test_files
