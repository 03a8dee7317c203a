// The target of a model file, the names spelled for its format, and the write.
#include "backend/solve/model_file.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <unordered_set>

#include <fmt/format.h>

#include "platform/path_text.h"
#include "platform/staged_file.h"

namespace vt::backend {

namespace {

namespace fs = std::filesystem;

// The characters the LP format allows in a name besides letters and digits.
constexpr std::string_view kLpSigns = "\"!#$%&().;?@_'`{}~";
// Room for the "_low" the LP writer adds to the name of a ranged row.
constexpr std::size_t kLpLength = 96;

// Replaces characters one for one, so the length in bytes stays the same but two names can become
// equal; spelled_for parts them again. "Generator-p[Gas North,12]" becomes
// "Generator-p[Gas_North,12]" for MPS, where blanks separate fields, and
// "Generator_p(Gas_North;12)" for LP.
std::string spelled(ModelFormat format, const std::string& name) {
  std::string out;
  out.reserve(name.size());
  for (unsigned char c : name) {
    if (format == ModelFormat::Mps) {
      out += std::isspace(c) || std::iscntrl(c) ? '_' : static_cast<char>(c);
      continue;
    }
    if (std::isalnum(c) || (c < 0x80 && kLpSigns.find(static_cast<char>(c)) != std::string_view::npos)) {
      out += static_cast<char>(c);
    } else if (c == '[') {
      out += '(';
    } else if (c == ']') {
      out += ')';
    } else if (c == ',') {
      out += ';';
    } else {
      out += '_';
    }
  }
  return out;
}

}  // namespace

// Refuses a target before anything is written and takes the format from its extension, in capitals
// or not.
Result<ModelFormat> check_model_file(const std::string& path) {
  auto refuse = [&](std::string_view reason) -> Result<ModelFormat> {
    return fail(fmt::format("Cannot write the model to {}: {}", path, reason));
  };
  if (auto text = platform::check_path_text(path); !text) return refuse(text.error());
  const fs::path target(path);
  if (!target.is_absolute()) return refuse("give the whole path of the file, from / and ending in .mps or .lp");
  std::string extension = target.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (extension != ".mps" && extension != ".lp") return refuse("the file's name must end in .mps or .lp");
  std::error_code error;
  // Looks at the name itself without following a link, which is what lets the link test below see
  // one.
  const fs::file_status status = fs::symlink_status(target, error);
  if (status.type() == fs::file_type::directory) return refuse("it is a folder");
  if (status.type() == fs::file_type::symlink) return refuse("it is a link; name the file itself");
  // A missing file is fine, as it will be created, and so is a plain one, which will be replaced.
  // The error is read only in here because a missing file may set it too.
  if (status.type() != fs::file_type::not_found && status.type() != fs::file_type::regular) {
    if (error) return refuse(error.message());
    return refuse("it is not a plain file");
  }
  if (!fs::is_directory(target.parent_path(), error)) return refuse("its folder does not exist");
  return extension == ".mps" ? ModelFormat::Mps : ModelFormat::Lp;
}

// Gives back the names in the same order, each valid for the format and different from the rest.
std::vector<std::string> spelled_for(ModelFormat format, std::vector<std::string> names) {
  std::unordered_set<std::string> taken;
  taken.reserve(names.size());
  for (std::string& name : names) {
    std::string base = spelled(format, name);
    // A name over 96 bytes is cut to 88, which leaves eight for a suffix such as "#12".
    if (format == ModelFormat::Lp && base.size() > kLpLength) base.resize(kLpLength - 8);
    std::string candidate = base;
    // Suffixed names are entered in `taken` as well, so later names cannot repeat them. "Gas
    // North" and "Gas_North" become "Gas_North" and "Gas_North#2".
    for (int n = 2; !taken.insert(candidate).second; ++n) candidate = fmt::format("{}#{}", base, n);
    name = std::move(candidate);
  }
  return names;
}

// Clp writes to a staged file, and the target is replaced only once that has succeeded; a failure
// in an earlier step returns before the target is touched.
Result<void> write_model_file(const LinearProgram& lp, std::span<const std::string> period_labels,
                              const std::string& path) {
  const ModelFormat format = TRY(check_model_file(path));
  auto failed = [&](const std::string& reason) { return fmt::format("Cannot write the model to {}: {}", path, reason); };
  auto staged = TRY(platform::StagedFile::create_beside(path, format == ModelFormat::Mps ? ".mps" : ".lp")
                        .map_error(failed));
  // Rows and columns are spelled in separate calls, so names are distinct within each list but a
  // row and a column may share one.
  TRY(write_with_clp(lp, spelled_for(format, row_names(lp, period_labels)),
                     spelled_for(format, column_names(lp, period_labels)), format, staged.path().string())
          .map_error(failed));
  TRY(staged.replace_target().map_error(failed));
  return {};
}

}  // namespace vt::backend
