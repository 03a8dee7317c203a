// Records that carry networks, time periods, timeseries points, network
// configuration, analysis-backend jobs and the status of the managed services
// across the command interface. Field order is the JSON key order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/json/record.h"

namespace vt {

// ---- requests ----

struct GetNetworkTimePeriodsRequest {
  std::string db_path;
  std::int64_t network_id = 0;
};
VT_RECORD(GetNetworkTimePeriodsRequest, db_path, network_id)

struct GetNetworkInfoRequest {
  std::string db_path;
  std::int64_t network_id = 0;
};
VT_RECORD(GetNetworkInfoRequest, db_path, network_id)

struct ListNetworksRequest {
  std::string db_path;
};
VT_RECORD(ListNetworksRequest, db_path)

struct GetNetworkConfigRequest {
  std::string db_path;
  std::int64_t network_id = 0;
  std::optional<std::int64_t> scenario_id;
};
VT_RECORD(GetNetworkConfigRequest, db_path, network_id, scenario_id)

struct SetNetworkConfigRequest {
  std::string db_path;
  std::int64_t network_id = 0;
  std::optional<std::int64_t> scenario_id;
  std::string param_name;
  std::string param_value;
  std::string param_type;
  std::optional<std::string> param_description;
};
VT_RECORD(SetNetworkConfigRequest, db_path, network_id, scenario_id, param_name, param_value, param_type,
          param_description)

struct CreateNetworkRequest {
  std::string db_path;
  std::string name;
  std::optional<std::string> description;
  std::optional<std::string> time_resolution;
  std::optional<std::string> start_time;
  std::optional<std::string> end_time;
};
VT_RECORD(CreateNetworkRequest, db_path, name, description, time_resolution, start_time, end_time)

// The settings of a new network database file; the one record with camelCase keys.
struct NetworkConfig {
  std::string name;
  std::string description;
  std::int32_t timeResolutionMinutes = 0;
  std::string startDateTime;
  std::string endDateTime;
  bool initializeWithDefaultCarriers = false;
};
VT_RECORD(NetworkConfig, name, description, timeResolutionMinutes, startDateTime, endDateTime,
          initializeWithDefaultCarriers)

// One point of a timeseries; read from the page and written back to it.
struct TimeseriesPoint {
  std::int64_t timestamp = 0;
  double value = 0.0;
  std::int32_t period_index = 0;
};
VT_RECORD(TimeseriesPoint, timestamp, value, period_index)

struct ValidateTimeseriesRequest {
  std::string db_path;
  std::int64_t network_id = 0;
  std::vector<TimeseriesPoint> timeseries;
};
VT_RECORD(ValidateTimeseriesRequest, db_path, network_id, timeseries)

struct ImportNetCDFRequest {
  std::string netcdf_path;
  std::string db_path;
  std::string network_name;
  std::optional<std::string> network_description;
};
VT_RECORD(ImportNetCDFRequest, netcdf_path, db_path, network_name, network_description)

// The analysis backend's reply to a cancelled job (read from reply text).
struct CancelJobResponse {
  std::string message;
};
VT_RECORD(CancelJobResponse, message)

// ---- results ----

struct TimePeriod {
  std::int64_t timestamp = 0;
  std::int32_t period_index = 0;
  std::string formatted_time;
};
VT_RECORD(TimePeriod, timestamp, period_index, formatted_time)

struct NetworkInfo {
  std::int64_t id = 0;
  std::string name;
  std::optional<std::string> description;
  std::string created_at;
  std::string updated_at;
  std::optional<std::string> time_resolution;
  std::optional<std::string> start_time;
  std::optional<std::string> end_time;
  std::optional<bool> unmet_load_active;
};
VT_RECORD(NetworkInfo, id, name, description, created_at, updated_at, time_resolution, start_time, end_time,
          unmet_load_active)

// Four fixed settings, then every other setting of the network as its own key
// holding the compact JSON text of its typed value.
struct NetworkConfigValues {
  bool unmet_load_active = false;
  double discount_rate = 0.01;
  std::string solver_name = "highs";
  std::optional<std::vector<std::int32_t>> investment_periods;
  std::unordered_map<std::string, std::string> other;
};
void write_json(json::JsonWriter& w, const NetworkConfigValues& v);

struct TimeseriesValidationResult {
  bool is_valid = false;
  std::vector<std::int32_t> missing_periods;
  std::vector<std::int32_t> extra_periods;
  std::int32_t total_network_periods = 0;
  std::int32_t provided_periods = 0;
};
VT_RECORD(TimeseriesValidationResult, is_valid, missing_periods, extra_periods, total_network_periods,
          provided_periods)

struct JobSubmitResponse {
  std::string job_id;
  std::string message;
};
VT_RECORD(JobSubmitResponse, job_id, message)

struct BackendStatus {
  bool is_running = false;
  std::uint16_t port = 8000;
  std::string base_url = "http://127.0.0.1:8000";
  std::optional<std::uint64_t> last_health_check;
};
VT_RECORD(BackendStatus, is_running, port, base_url, last_health_check)

struct MarimoServerStatus {
  std::string url;
  std::uint16_t port = 0;
  std::optional<std::uint32_t> pid;
  std::string status;
};
VT_RECORD(MarimoServerStatus, url, port, pid, status)

struct DirectoryEntry {
  std::string name;
  std::string type;
  std::optional<std::uint64_t> size;
};
VT_RECORD(DirectoryEntry, name, type, size)

}  // namespace vt
