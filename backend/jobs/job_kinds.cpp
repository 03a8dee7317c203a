// Job kinds: naming them, telling them from a submission, finding runners.
#include "backend/jobs/job_kinds.h"

#include <array>

#include <fmt/format.h>

#include "foundation/json/json.h"

namespace vt::backend {

namespace {

// Turns a job type and its metadata into a JobKind, the key under which JobKinds holds a check and
// a runner. Solve and time axis jobs map straight to a kind with an empty format, while imports
// and exports go through transfer_kind, which takes the format from the metadata. What cannot be
// told comes back as an error text for the caller.
constexpr std::array<std::string_view, 3> kFormats = {"netcdf", "csv", "excel"};

bool known_format(std::string_view format) {
  for (std::string_view f : kFormats)
    if (f == format) return true;
  return false;
}

// The text of a member when it is a string, else none.
std::optional<std::string> string_member(const json::Json& metadata, const char* key) {
  if (!metadata.is_object()) return std::nullopt;
  auto it = metadata.find(key);
  if (it == metadata.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

bool has_member(const json::Json& metadata, const char* key) {
  return metadata.is_object() && metadata.contains(key);
}

// A format given as a string wins; an import without one is told by its source member, tried in
// the order netcdf, csv, excel. Metadata holding just csv_directory gives import (csv), and an
// import_type that is a number counts as missing.
Result<JobKind> transfer_kind(std::string_view job_type, const json::Json& metadata, const char* format_key) {
  std::optional<std::string> format = string_member(metadata, format_key);
  if (!format && job_type == "import") {
    if (has_member(metadata, "netcdf_path")) format = "netcdf";
    else if (has_member(metadata, "csv_directory")) format = "csv";
    else if (has_member(metadata, "excel_path")) format = "excel";
  }
  if (!format) return fail(fmt::format("The metadata of an {} job must name its format in {}", job_type, format_key));
  if (!known_format(*format))
    return fail(fmt::format("Unknown {}: {} (known: netcdf, csv, excel)", format_key, *format));
  return JobKind{std::string(job_type), *format};
}

}  // namespace

Result<void> JobContext::check_cancelled() const {
  if (cancel_requested()) return fail(std::string(kJobCancelledText));
  return {};
}

std::string kind_label(const JobKind& kind) {
  return kind.format.empty() ? kind.type : fmt::format("{} ({})", kind.type, kind.format);
}

Result<JobKind> kind_of_submission(std::string_view job_type, const json::Json& metadata) {
  if (job_type == "solve" || job_type == "time_axis_modification") return JobKind{std::string(job_type), ""};
  if (job_type == "import") return transfer_kind(job_type, metadata, "import_type");
  if (job_type == "export") return transfer_kind(job_type, metadata, "export_type");
  return fail(fmt::format("Unknown job type: {} (known: solve, import, export, time_axis_modification)", job_type));
}

const JobKindEntry* JobKinds::find(const JobKind& kind) const {
  // The key compares type first, then format, so both must match exactly.
  auto it = entries_.find(kind);
  return it == entries_.end() ? nullptr : &it->second;
}

}  // namespace vt::backend
