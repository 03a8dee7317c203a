// Direct backend operations and the HTTP proxy against a scripted backend:
// bodies sent, answers read, every failure text, and the addresses the
// proxy refuses to reach.
#include <gtest/gtest.h>

#include <fstream>

#include "support/backend_fixture.h"
#include "support/command_call.h"
#include "support/scripted_server.h"
#include "support/temp_dir.h"

namespace vt::jobs {
namespace {

class DirectOperationsTest : public ::testing::Test {
 protected:
  void SetUp() override { app.point_at(server.port(), true); }
  test::ScriptedServer server;
  test::BackendApp app;
  test::TempDir dir;
};

// The answer, an exact error text, or the start of one ending in "…".
void expect_answer(const test::CallResult& r, bool ok, const std::string& expected) {
  EXPECT_EQ(r.ok, ok) << expected << " / " << (ok ? r.error : r.json);
  if (ok)
    EXPECT_EQ(r.json, expected);
  else if (expected.ends_with("…"))
    EXPECT_TRUE(r.error.starts_with(expected.substr(0, expected.size() - 3))) << r.error;
  else
    EXPECT_EQ(r.error, expected);
}

TEST_F(DirectOperationsTest, SolveNetworkFromDatabase) {
  const std::string args = R"({"dbPath":"a.db","networkId":7})";
  struct Case {
    test::ScriptedReply reply;
    bool ok;
    std::string expected;
    std::string second_event;  // empty: none
  };
  const Case cases[] = {
      {test::reply(200, R"({"job_id":"j","message":"queued"})"), true, R"({"job_id":"j","message":"queued"})",
       R"("Solve job started with ID: j")"},
      {test::reply(202, R"({"job_id":"j"})"), true, R"({"job_id":"j","message":"Solve job started"})",
       R"("Solve job started with ID: j")"},
      {test::reply(200, R"({"job_id":""})"), true, R"({"job_id":"","message":"Solve job started"})",
       R"("Solve job started with ID: ")"},
      {test::reply(200, R"({"job_id":42})"), false, "Missing job_id in response", ""},
      {test::reply(200, R"(["j"])"), false, "Missing job_id in response", ""},
      {test::reply(200, ""), false, "Failed to parse response: error decoding response body: …", ""},
      {test::reply(500, ""), false, "Backend error: ", ""},
      {test::broken_body(500), false, "Backend error: Unknown error", ""},
  };
  for (const auto& c : cases) {
    server.push(c.reply);
    const std::size_t events_before = app.events->events().size();
    auto r = test::call_command(app.app, "solve_network_from_database", args);
    expect_answer(r, c.ok, c.expected);
    auto events = app.events->events();
    ASSERT_EQ(events.size(), events_before + (c.second_event.empty() ? 1 : 2));
    EXPECT_EQ(events[events_before], std::make_pair(std::string("main-log"),
                                                    std::string(R"("Starting solve for network 7 in a.db")")));
    if (!c.second_event.empty()) EXPECT_EQ(events.back().second, c.second_event);
  }
  auto seen = server.requests().at(0);
  EXPECT_EQ(seen.method + " " + seen.target, "POST /api/network/solve");
  EXPECT_EQ(seen.body,
            R"({"constraints_dsl":null,"db_path":"a.db","network_id":7,"run_type":"optimization","solver_name":"highs"})");

  // Not running: the first event still goes out, the request to the last address fails.
  app.point_at(test::free_port(), false);
  const std::size_t before = app.events->events().size();
  auto r = test::call_command(app.app, "solve_network_from_database", args);
  expect_answer(r, false, "Failed to send solve request: error sending request for url (…");
  EXPECT_EQ(app.events->events().size(), before + 1);
}

TEST_F(DirectOperationsTest, ImportNetcdfNetwork) {
  const auto model = dir.path() / "model.NC";
  const auto text_file = dir.path() / "model.txt";
  std::ofstream(model) << "x";
  std::ofstream(text_file) << "x";
  auto request = [](const std::string& netcdf, const std::string& db, const std::string& extra = "") {
    return R"({"request":{"netcdf_path":")" + netcdf + R"(","db_path":")" + db + R"(","network_name":"N")" + extra +
           "}}";
  };
  // Checks made before the backend is asked.
  expect_answer(test::call_command(app.app, "import_netcdf_network", request("/no/such.txt", "a.db")), false,
                "NetCDF file not found: /no/such.txt");
  expect_answer(test::call_command(app.app, "import_netcdf_network", request(text_file.string(), "a.db")), false,
                "File must have .nc extension");
  EXPECT_TRUE(server.requests().empty());

  struct Case {
    std::string db_path;
    std::string extra;
    test::ScriptedReply reply;
    bool ok;
    std::string expected;
  };
  const std::string nested = (dir.path() / "out" / "sub" / "new").string();
  const Case cases[] = {
      {nested, "", test::reply(200, R"({"job_id":"j"})"), true, R"({"job_id":"j","message":"NetCDF import started"})"},
      {"x.DB", R"(,"network_description":"d")", test::reply(200, R"({"job_id":"j","message":"m"})"), true,
       R"({"job_id":"j","message":"m"})"},
      // An answer without a job to follow is a failure, not a made-up identifier.
      {"a.db", "", test::reply(200, "{}"), false, "Missing job_id in response"},
      {"a.db", "", test::reply(200, R"({"job_id":5})"), false, "Missing job_id in response"},
      {"a.db", "", test::reply(422, "bad file", "text/plain"), false,
       "NetCDF import failed: HTTP 422 Unprocessable Entity - bad file"},
      {"a.db", "", test::broken_body(404), false, "NetCDF import failed: HTTP 404 Not Found - Unknown error"},
      {"a.db", "", test::reply(200, "ok", "text/plain"), false,
       "Failed to parse import response: error decoding response body: …"},
  };
  for (const auto& c : cases) {
    server.push(c.reply);
    expect_answer(test::call_command(app.app, "import_netcdf_network", request(model.string(), c.db_path, c.extra)),
                  c.ok, c.expected);
  }
  auto requests = server.requests();
  EXPECT_EQ(requests[0].method + " " + requests[0].target, "POST /api/network/import-netcdf");
  EXPECT_EQ(requests[0].body, R"({"db_path":")" + nested + R"(.db","netcdf_path":")" + model.string() +
                                  R"(","network_description":null,"network_name":"N"})");
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "out" / "sub"));
  EXPECT_EQ(requests[1].body, R"({"db_path":"x.DB.db","netcdf_path":")" + model.string() +
                                  R"(","network_description":"d","network_name":"N"})");

  app.point_at(test::free_port(), false);
  expect_answer(test::call_command(app.app, "import_netcdf_network", request(model.string(), "a.db")), false,
                "Failed to connect to backend service: error sending request for url (…");
}

TEST_F(DirectOperationsTest, ExcelTransfers) {
  struct Case {
    const char* command;
    std::string args;
    test::ScriptedReply reply;
    std::string path;
    std::string body;
    bool ok;
    std::string expected;
  };
  const Case cases[] = {
      {"import_model_from_excel", R"({"dbPath":"a.db","excelPath":"b.xlsx"})", test::reply(200, R"({"network_id":3})"),
       "/api/excel/import", R"({"db_path":"a.db","excel_path":"b.xlsx","scenario_id":null})", true,
       R"({"network_id":3})"},
      {"import_model_from_excel",
       R"({"dbPath":"a.db","excelPath":"b.xlsx","networkId":3,"networkName":"","networkDescription":"d","scenarioId":null})",
       test::reply(200, "[1,2]"), "/api/excel/import",
       R"({"db_path":"a.db","excel_path":"b.xlsx","network_description":"d","network_id":3,"network_name":"","scenario_id":null})",
       true, "[1,2]"},
      {"export_model_to_excel", R"({"dbPath":"a.db","networkId":3,"outputPath":"o.xlsx"})", test::reply(200, "null"),
       "/api/excel/export", R"({"db_path":"a.db","network_id":3,"output_path":"o.xlsx","scenario_id":null})", true,
       "null"},
      {"export_model_to_excel", R"({"dbPath":"a.db","networkId":3,"outputPath":"o.xlsx","scenarioId":2})",
       test::reply(200, R"("written")"), "/api/excel/export",
       R"({"db_path":"a.db","network_id":3,"output_path":"o.xlsx","scenario_id":2})", true, R"("written")"},
      {"export_model_to_excel", R"({"dbPath":"a.db","networkId":3,"outputPath":"o.xlsx"})", test::reply(500, ""),
       "/api/excel/export", R"({"db_path":"a.db","network_id":3,"output_path":"o.xlsx","scenario_id":null})", false,
       "Excel export failed: "},
      {"import_model_from_excel", R"({"dbPath":"a.db","excelPath":"b.xlsx"})", test::broken_body(500),
       "/api/excel/import", R"({"db_path":"a.db","excel_path":"b.xlsx","scenario_id":null})", false,
       "Excel import failed: Unknown error"},
      {"import_model_from_excel", R"({"dbPath":"a.db","excelPath":"b.xlsx"})", test::reply(200, ""),
       "/api/excel/import", R"({"db_path":"a.db","excel_path":"b.xlsx","scenario_id":null})", false,
       "Failed to parse response: error decoding response body: …"},
  };
  for (const auto& c : cases) {
    server.push(c.reply);
    expect_answer(test::call_command(app.app, c.command, c.args), c.ok, c.expected);
    auto seen = server.requests().back();
    EXPECT_EQ(seen.method + " " + seen.target, "POST " + c.path);
    EXPECT_EQ(seen.body, c.body);
  }

  app.point_at(server.port(), false);
  const std::size_t before = server.requests().size();
  expect_answer(test::call_command(app.app, "export_model_to_excel",
                                   R"({"dbPath":"a.db","networkId":3,"outputPath":"o.xlsx"})"),
                false, "Excel export failed: Backend service is not running");
  expect_answer(test::call_command(app.app, "import_model_from_excel", R"({"dbPath":"a.db","excelPath":"b.xlsx"})"),
                false, "Excel import failed: Backend service is not running");
  EXPECT_EQ(server.requests().size(), before);
}

TEST_F(DirectOperationsTest, HttpProxyToTheBackend) {
  const std::string url = server.base_url() + "/api/climate/variables?dataset_type=era5";
  auto proxy = [&](const std::string& method, const std::string& extra = R"(,"headers":{})") {
    return test::call_command(app.app, "http_request",
                              R"({"method":")" + method + R"(","url":")" + url + "\"" + extra + "}");
  };
  struct Case {
    test::ScriptedReply reply;
    bool ok;
    std::string expected;
  };
  const Case cases[] = {
      {test::reply(200, R"({"variables":[{"name":"t2m"}]})"), true, R"({"variables":[{"name":"t2m"}]})"},
      {test::reply(200, "null"), true, "null"},
      {test::reply(200, "42", "text/plain"), true, "42"},
      {test::reply(204, ""), false, "Failed to parse JSON response: error decoding response body: …"},
      {test::reply(404, "nope", "text/plain"), false, "HTTP 404 Not Found - nope"},
      {test::reply(404, R"({"a":1})"), false, R"(HTTP 404 Not Found - {"a":1})"},
      {test::reply(500, ""), false, "HTTP 500 Internal Server Error - "},
      {test::reply(599, "x", "text/plain"), false, "HTTP 599 <unknown status code> - x"},
      {test::broken_body(502), false, "HTTP 502 Bad Gateway - Unknown error"},
  };
  for (const auto& c : cases) {
    server.push(c.reply);
    expect_answer(proxy("GET"), c.ok, c.expected);
  }

  // Methods in any letter case; the long s upper-cases to S.
  for (const auto& [method, sent] : std::vector<std::pair<std::string, std::string>>{
           {"get", "GET"}, {"Get", "GET"}, {"delete", "DELETE"}, {"po\xC5\xBFt", "POST"}, {"PUT", "PUT"}}) {
    ASSERT_TRUE(proxy(method).ok) << method;
    EXPECT_EQ(server.requests().back().method, sent);
  }
  const std::size_t before = server.requests().size();
  for (std::string method : {"PATCH", "patch", "", "HEAD", "OPTIONS"})
    expect_answer(proxy(method), false, "Unsupported HTTP method: " + method);
  EXPECT_EQ(server.requests().size(), before);

  // Headers and body go as given; nothing is added for the body; a GET may carry one.
  ASSERT_TRUE(proxy("GET", R"(,"headers":{"X-Api-Key":"k","Content-Type":"text/csv"},"body":"a,b")").ok);
  auto seen = server.requests().back();
  EXPECT_EQ(seen.target, "/api/climate/variables?dataset_type=era5");
  EXPECT_EQ(seen.headers["x-api-key"], "k");
  EXPECT_EQ(seen.headers["content-type"], "text/csv");
  EXPECT_EQ(seen.body, "a,b");
  ASSERT_TRUE(proxy("POST", R"(,"headers":{},"body":"")").ok);
  EXPECT_EQ(server.requests().back().headers.count("content-type"), 0u);
  // Requests to the backend carry its token.
  app.service->shared()->token = "t0k";
  ASSERT_TRUE(proxy("GET").ok);
  EXPECT_EQ(server.requests().back().headers["x-voltaryne-token"], "t0k");
}

TEST_F(DirectOperationsTest, HttpProxyRefusesLocalAndPlainAddresses) {
  const std::string port = std::to_string(server.port());
  const std::pair<std::string, std::string> cases[] = {
      // Only the backend's own address as it stands: another loopback name or port is refused.
      {"http://localhost:" + port + "/x",
       "Failed to send HTTP request: builder error for url (http://localhost:" + port +
           "/x): only https addresses of public hosts, the analysis backend and the outside data services can be "
           "reached"},
      {"http://127.0.0.1:" + std::to_string(test::free_port()) + "/x", "Failed to send HTTP request: builder error for url (…"},
      {"http://example.com/x", "Failed to send HTTP request: builder error for url (…"},
      {"ftp://example.com/x", "Failed to send HTTP request: builder error for url (…"},
      // https names that lead to this machine are refused once resolved, before connecting.
      {"https://127.0.0.1:" + port + "/x",
       "Failed to send HTTP request: error sending request for url (https://127.0.0.1:" + port +
           "/x): the host's address is not a public address"},
      {"https://localhost:" + port + "/x?token=secret",
       "Failed to send HTTP request: error sending request for url (https://localhost:" + port +
           "/x?…): the host's address is not a public address"},
      {"example.com/path", "Failed to send HTTP request: builder error: …"},
  };
  for (const auto& [url, expected] : cases)
    expect_answer(test::call_command(app.app, "http_request", R"({"method":"GET","url":")" + url + R"(","headers":{}})"),
                  false, expected);
  EXPECT_TRUE(server.requests().empty());
}

}  // namespace
}  // namespace vt::jobs
