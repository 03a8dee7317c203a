// Network listing, details, creation, renaming, time periods and timeseries
// alignment.
#include "api_commands/network_commands.h"

#include <fmt/format.h>

#include "api_commands/note_commands.h"
#include "db_utils/network_database.h"
#include "db_utils/networks.h"

namespace vt::api_commands {

namespace {

// The code point that starts at `pos`, with its length; a malformed sequence
// reads as a code point that is no white space.
std::pair<char32_t, std::size_t> decode_at(std::string_view s, std::size_t pos) {
  const auto b = static_cast<unsigned char>(s[pos]);
  auto cont = [&](std::size_t i) -> int {
    if (pos + i >= s.size()) return -1;
    const auto c = static_cast<unsigned char>(s[pos + i]);
    return (c & 0xC0) == 0x80 ? (c & 0x3F) : -1;
  };
  if (b < 0x80) return {b, 1};
  if ((b & 0xE0) == 0xC0 && cont(1) >= 0) return {char32_t((b & 0x1F) << 6 | cont(1)), 2};
  if ((b & 0xF0) == 0xE0 && cont(1) >= 0 && cont(2) >= 0) {
    return {char32_t((b & 0x0F) << 12 | cont(1) << 6 | cont(2)), 3};
  }
  return {0xFFFD, 1};
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

}  // namespace

std::string trim_unicode_whitespace(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    auto [c, n] = decode_at(text, begin);
    if (!is_white_space(c)) break;
    begin += n;
  }
  // Scan forward so that multi-byte sequences are read whole; remember where
  // the last non-blank code point ended.
  std::size_t end = begin;
  for (std::size_t pos = begin; pos < text.size();) {
    auto [c, n] = decode_at(text, pos);
    pos += n;
    if (!is_white_space(c)) end = pos;
  }
  return std::string(text.substr(begin, end - begin));
}

Result<std::vector<NetworkInfo>> list_networks(ListNetworksRequest request) {
  auto db = TRY(db::open_network_database(request.db_path));
  return TRY(db::load_networks(db));
}

Result<NetworkInfo> get_network_info(GetNetworkInfoRequest request) {
  auto db = TRY(db::open_network_database(request.db_path));
  return TRY(db::load_network(db, request.network_id));
}

Result<std::vector<TimePeriod>> get_network_time_periods(GetNetworkTimePeriodsRequest request) {
  auto db = TRY(db::open_network_database(request.db_path));
  return TRY(db::load_network_time_periods(db, request.network_id));
}

Result<std::int64_t> create_network(CreateNetworkRequest request) {
  auto db = TRY(db::open_network_database(request.db_path));
  return TRY(db::insert_network(
      db, db::NewNetwork{std::move(request.name), std::move(request.description), std::move(request.time_resolution),
                         std::move(request.start_time), std::move(request.end_time)}));
}

Result<void> update_network_name(std::string db_path, std::int64_t network_id, std::string new_name) {
  auto db = TRY(db::open_network_database(db_path));
  const std::string name = trim_unicode_whitespace(new_name);
  if (name.empty()) return fail("Network name cannot be empty");
  auto changed = db::update_network_name_row(db, network_id, name);
  if (!changed) return fail("Failed to update network name: " + changed.error().message);
  if (!*changed) return fail(fmt::format("Network with ID {} not found", network_id));
  return {};
}

Result<bool> validate_database(std::string db_path) {
  return TRY(db::validate_database_file(db_path));
}

Result<TimeseriesValidationResult> validate_timeseries_alignment(ValidateTimeseriesRequest request) {
  auto db = TRY(db::open_network_database(request.db_path));
  return TRY(db::validate_timeseries_alignment_body(db, request.network_id, request.timeseries));
}

void register_network_commands(CommandTable& table) {
  table.task("list_networks", {"request"}, &list_networks);
  table.task("get_network_info", {"request"}, &get_network_info);
  table.task("get_network_time_periods", {"request"}, &get_network_time_periods);
  table.task("create_network", {"request"}, &create_network);
  table.task("update_network_name", {"dbPath", "networkId", "newName"}, &update_network_name);
  table.task("validate_database", {"dbPath"}, &validate_database);
  table.task("validate_network_database", {"path"}, &validate_database);
  table.task("validate_timeseries_alignment", {"request"}, &validate_timeseries_alignment);
}

}  // namespace vt::api_commands
