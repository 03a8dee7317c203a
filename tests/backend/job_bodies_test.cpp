// The real backend refuses a job body that does not read as its record (the
// submission, the metadata of each job kind, the direct requests) with a 400
// whose text names the field, and makes no job of it.
#include <gtest/gtest.h>

#include "foundation/json/json.h"
#include "support/backend_process.h"

namespace vt::backend {
namespace {

// Each case is posted to the same backend and must come back as a 400 with exactly the expected
// text. The cases cover missing fields and values of the wrong type, through the job endpoints and
// the direct requests, and the job list is read once at the end.
TEST(JobBodies, ABodyThatDoesNotMatchItsRecordIsRefusedNamingTheField) {
  struct Case {
    const char* path;
    std::string body;
    std::string text;
  };
  // Pastes the metadata in as raw text, so it must already be valid JSON. The type and name around
  // it are well formed, which leaves the metadata as the only thing to refuse.
  auto job = [](const char* type, const std::string& metadata) {
    return std::string(R"({"job_type":")") + type + R"(","name":"n","metadata":)" + metadata + "}";
  };
  // The first body has two faults, a numeric name and solve metadata without `db_path`; the text
  // names only `name`, so the submission is checked before its metadata. Values are not converted:
  // the string "1" does not pass for an integer, nor 1.5 for a whole number. An `import_type` of 5
  // is reported under the netcdf kind. In the last case the null `scenario_id` draws no complaint,
  // and the missing `excel_path` is what gets named.
  const Case cases[] = {
      {"/api/jobs", R"({"job_type":"solve","metadata":{},"name":3})",
       "Invalid job submission: invalid type: integer `3`, expected a string in field `name`"},
      {"/api/jobs", job("solve", R"({"network_id":1})"), "Invalid metadata for a solve job: missing field `db_path`"},
      {"/api/simple/start", job("solve", R"({"db_path":"a.db","network_id":"1"})"),
       "Invalid metadata for a solve job: invalid type: string \"1\", expected i64 in field `network_id`"},
      {"/api/jobs", job("solve", R"({"db_path":"a.db","network_id":1,"scenario_id":1.5})"),
       "Invalid metadata for a solve job: invalid type: floating point `1.5`, expected i64 in field `scenario_id`"},
      {"/api/jobs", job("import", R"({"import_type":"netcdf","db_path":"a.db","network_name":"N"})"),
       "Invalid metadata for a import (netcdf) job: missing field `netcdf_path`"},
      {"/api/simple/start", job("import", R"({"netcdf_path":"m.nc","db_path":"a.db","network_name":"N","import_type":5})"),
       "Invalid metadata for a import (netcdf) job: invalid type: integer `5`, expected a string in field `import_type`"},
      {"/api/jobs",
       job("import", R"({"import_type":"csv","csv_directory":"c","db_path":"a.db","network_name":"N","network_description":[]})"),
       "Invalid metadata for a import (csv) job: invalid type: sequence, expected a string in field `network_description`"},
      {"/api/jobs", job("import", R"({"import_type":"excel","db_path":"a.db","excel_path":"b.xlsx","network_id":"3"})"),
       "Invalid metadata for a import (excel) job: invalid type: string \"3\", expected i64 in field `network_id`"},
      {"/api/jobs", job("export", R"({"export_type":"netcdf","db_path":"a.db","network_id":1})"),
       "Invalid metadata for a export (netcdf) job: missing field `output_path`"},
      {"/api/jobs", job("export", R"({"export_type":"csv","db_path":"a.db","network_id":true,"output_directory":"o"})"),
       "Invalid metadata for a export (csv) job: invalid type: boolean `true`, expected i32 in field `network_id`"},
      {"/api/jobs",
       job("export", R"({"export_type":"excel","db_path":"a.db","network_id":1,"output_path":"o.xlsx","scenario_id":"2"})"),
       "Invalid metadata for a export (excel) job: invalid type: string \"2\", expected i64 in field `scenario_id`"},
      {"/api/jobs",
       job("time_axis_modification",
           R"({"source_db_path":"a.db","target_db_path":"b.db","network_id":1,"network_name":"N","new_start":"S",)"
           R"("new_end":"E","new_resolution_minutes":60,"convert_timeseries":"yes"})"),
       "Invalid metadata for a time_axis_modification job: invalid type: string \"yes\", expected a boolean in field "
       "`convert_timeseries`"},
      {"/api/jobs",
       job("time_axis_modification",
           R"({"source_db_path":"a.db","target_db_path":"b.db","network_id":1,"network_name":"N","new_end":"E",)"
           R"("new_resolution_minutes":60,"convert_timeseries":true})"),
       "Invalid metadata for a time_axis_modification job: missing field `new_start`"},
      {"/api/network/solve", R"({"db_path":"a.db","network_id":"7"})",
       "Invalid solve request: invalid type: string \"7\", expected i64 in field `network_id`"},
      {"/api/network/import-netcdf", R"({"db_path":"a.db","netcdf_path":"m.nc"})",
       "Invalid NetCDF import request: missing field `network_name`"},
      {"/api/excel/export", R"({"db_path":"a.db","network_id":1,"output_path":1})",
       "Invalid Excel export request: invalid type: integer `1`, expected a string in field `output_path`"},
      {"/api/excel/import", R"({"db_path":"a.db","scenario_id":null})",
       "Invalid Excel import request: missing field `excel_path`"},
  };
  // One process serves all the cases, so the job list read at the end answers for every one of
  // them.
  test::BackendProcess backend;
  httplib::Client client = backend.client();
  for (const Case& c : cases) {
    auto r = client.Post(c.path, c.body, "application/json");
    // A missing answer stops the test, since the response is read next. The status and text checks
    // below let the remaining cases run, and they print the path and body to tell which case
    // failed.
    ASSERT_TRUE(r) << c.path;
    EXPECT_EQ(r->status, 400) << c.path << " " << c.body;
    EXPECT_EQ(r->body, c.text) << c.path << " " << c.body;
  }
  // Has to come after the loop: an empty list then shows that none of the refused bodies left a
  // job behind, not even a failed one. Both sides are parsed, so spacing in the answer does not
  // matter.
  auto jobs = client.Get("/api/jobs");
  ASSERT_TRUE(jobs);
  EXPECT_EQ(json::Json::parse(jobs->body), json::Json::parse(R"({"jobs":[]})"));
}

}  // namespace
}  // namespace vt::backend
