// The inputs of the fuzz targets over the readers of model imports, as the
// readers take them (files in a work folder), shared by the fuzz targets and
// by the unit tests that replay their seeds and past findings. Each function
// runs the reader on one input and says whether what must hold held; a crash
// or a sanitizer report is a failure too.
//
// - NetCDF: the input is the file. A classic file (whose header is walked
//   before the library opens it) is read in this process, where the fuzzer
//   sees what the reading reaches; a NetCDF-4 one as the backend reads it,
//   through the reader program, whose crashes on a damaged file (the HDF5
//   library's) must reach the caller as errors (the unit tests replay these;
//   the fuzz target takes classic files only).
// - CSV: the input is parsed as CSV text, and the rows must come back the
//   same from their text written anew with every field quoted. It also fills
//   a CSV folder: up to the first form feed its snapshots.csv, the rest both
//   a list (buses.csv) and a series file (generators-p_max_pu.csv).
// - Workbook: an input that begins like a zip archive is the file itself;
//   any other is the XML of the parts, separated by form feeds (the Overview
//   sheet, the Buses sheet, the Generators Timeseries sheet and the shared
//   texts), packed into a workbook, stored rather than compressed so that
//   the fuzzer reaches the XML.
#pragma once

#include <minizip/zip.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "backend/transfer/csv_folder.h"
#include "backend/transfer/excel_workbook.h"
#include "backend/transfer/netcdf_file.h"

namespace vt::fuzz {

inline void write_file(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline bool read_netcdf_input(std::string_view bytes, const std::filesystem::path& work) {
  const std::filesystem::path path = work / "input.nc";
  write_file(path, bytes);
  if (bytes.starts_with("CDF")) (void)backend::read_netcdf_file_here(path);
  else (void)backend::read_netcdf_file(path);
  return true;
}

inline std::string quoted_text(const backend::CsvRows& rows) {
  std::string out;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const auto row = rows[r];
    for (std::size_t c = 0; c < row.size(); ++c) {
      out += c > 0 ? ",\"" : "\"";
      for (char ch : row[c]) out += ch == '"' ? std::string("\"\"") : std::string(1, ch);
      out += '"';
    }
    out += '\n';
  }
  return out;
}

inline bool read_csv_input(std::string_view text, const std::filesystem::path& work) {
  if (auto rows = backend::parse_csv(std::string(text))) {
    auto again = backend::parse_csv(quoted_text(*rows));
    if (!again || again->size() != rows->size()) return false;
    for (std::size_t r = 0; r < rows->size(); ++r) {
      if ((*again)[r].size() != (*rows)[r].size()) return false;
      for (std::size_t c = 0; c < (*rows)[r].size(); ++c)
        if ((*again)[r][c] != (*rows)[r][c]) return false;
    }
  }
  const auto split = text.find('\f');
  const std::filesystem::path folder = work / "csv";
  std::filesystem::create_directories(folder);
  write_file(folder / "snapshots.csv", text.substr(0, split));
  const std::string_view rest = split == std::string_view::npos ? std::string_view() : text.substr(split + 1);
  write_file(folder / "buses.csv", rest);
  write_file(folder / "generators-p_max_pu.csv", rest);
  (void)backend::read_csv_folder(folder);
  return true;
}

inline bool write_workbook_parts(const std::filesystem::path& path, std::string_view text) {
  static constexpr std::string_view kWorkbook =
      R"(<?xml version="1.0"?><workbook xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
      R"(<sheets><sheet name="Overview" sheetId="1" r:id="rId1"/><sheet name="Buses" sheetId="2" r:id="rId2"/>)"
      R"(<sheet name="Generators Timeseries" sheetId="3" r:id="rId3"/></sheets></workbook>)";
  static constexpr std::string_view kRels =
      R"(<?xml version="1.0"?><Relationships><Relationship Id="rId1" Target="worksheets/sheet1.xml"/>)"
      R"(<Relationship Id="rId2" Target="worksheets/sheet2.xml"/>)"
      R"(<Relationship Id="rId3" Target="worksheets/sheet3.xml"/></Relationships>)";
  std::vector<std::pair<std::string, std::string_view>> parts = {{"xl/workbook.xml", kWorkbook},
                                                                 {"xl/_rels/workbook.xml.rels", kRels}};
  for (const char* name : {"xl/worksheets/sheet1.xml", "xl/worksheets/sheet2.xml", "xl/worksheets/sheet3.xml",
                           "xl/sharedStrings.xml"}) {
    const auto end = text.find('\f');
    parts.emplace_back(name, text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  if (zip == nullptr) return false;
  bool ok = true;
  for (const auto& [name, bytes] : parts)
    ok = ok && zipOpenNewFileInZip64(zip, name.c_str(), nullptr, nullptr, 0, nullptr, 0, nullptr, 0, 0, 0) == ZIP_OK &&
         zipWriteInFileInZip(zip, bytes.data(), static_cast<unsigned>(bytes.size())) == ZIP_OK &&
         zipCloseFileInZip(zip) == ZIP_OK;
  return zipClose(zip, nullptr) == ZIP_OK && ok;
}

inline bool read_workbook_input(std::string_view bytes, const std::filesystem::path& work) {
  const std::filesystem::path path = work / "input.xlsx";
  std::error_code ec;
  std::filesystem::remove(path, ec);
  if (bytes.starts_with("PK")) write_file(path, bytes);
  else if (!write_workbook_parts(path, bytes)) return true;  // not a workbook the reader could see
  (void)backend::read_workbook(path);
  return true;
}

// This process's own work folder in the temporary folder, removed at exit.
inline const std::filesystem::path& work_folder() {
  static const struct Folder {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("voltaryne-fuzz-" + std::to_string(::getpid()));
    Folder() { std::filesystem::create_directories(path); }
    ~Folder() {
      std::error_code ec;
      std::filesystem::remove_all(path, ec);
    }
  } folder;
  return folder.path;
}

}  // namespace vt::fuzz
