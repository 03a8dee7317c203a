// Small path and error helpers shared by the file-writing layers.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

namespace vt::platform {

// The system's text for an errno value.
inline std::string system_reason(int error_number) {
  return std::error_code(error_number, std::system_category()).message();
}

// The folder that holds `p` ("." for a bare file name).
inline std::filesystem::path folder_of(const std::filesystem::path& p) {
  std::filesystem::path parent = p.parent_path();
  return parent.empty() ? std::filesystem::path(".") : parent;
}

}  // namespace vt::platform
