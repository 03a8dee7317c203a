// Updates from a loopback test server: a package signed with the configured
// key (made with Debian's minisign) installs over the executables of the
// install folder and reports its progress; a tampered, foreign-signed,
// replayed or malformed one is refused and leaves the folder as it was.
// The manifest's cases, version order and the package's rules are tables.
#include "lib/plugins/updater_plugin.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <future>
#include <span>

#include "foundation/command/dispatcher.h"
#include "foundation/json/json.h"
#include "foundation/json/text_reader.h"
#include "support/process.h"
#include "support/recording_events.h"
#include "support/scripted_server.h"
#include "support/temp_dir.h"

namespace vt {
namespace {

namespace fs = std::filesystem;

// Directory iteration has no fixed order, so the names are sorted before they are compared. Hidden
// and temporary files are listed as well, which lets the tests notice leftovers.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Only a view: the string must outlive it. A temporary passed here lasts until the end of the full
// expression, which is long enough for a call that uses the bytes at once.
std::span<const std::uint8_t> bytes_of(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Key pairs, packages and signatures made with the real tools.
class UpdateKit {
 public:
  // The updater is given the public key of "release"; "stranger" makes signatures that are well
  // formed but come from the wrong key.
  UpdateKit() {
    make_key("release");
    make_key("stranger");
  }

  // A gzip-compressed tar of the named files (name → content; a name ending
  // in "@" is made a symbolic link to the content instead), as `tar` writes it.
  std::string package(const std::vector<std::pair<std::string, std::string>>& entries) {
    // A fresh staging folder for each package keeps files of an earlier one out of the way. The
    // archive itself has the same name each time and is overwritten, so its bytes are returned
    // rather than its path.
    const fs::path staging = dir_.path() / ("staging-" + std::to_string(++made_));
    fs::create_directories(staging);
    // Entries are named one by one instead of packing the folder, so the archive holds just these
    // paths: lib/evil.so is stored without an entry for lib.
    std::vector<std::string> argv = {"/usr/bin/tar", "-czf", (dir_.path() / "package.tar.gz").string(), "-C", staging.string()};
    for (const auto& [name, content] : entries) {
      std::string entry = name;
      // The mark is cut off before the name is used, so "voltaryne-backend@" becomes a link called
      // voltaryne-backend. Its target need not exist, and tar stores the link itself.
      if (entry.ends_with("@")) {
        entry.pop_back();
        fs::create_symlink(content, staging / entry);
      } else {
        fs::create_directories((staging / entry).parent_path());
        test::write_file(staging / entry, content);
      }
      argv.push_back(entry);
    }
    auto r = test::run_process(argv);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return test::read_file(dir_.path() / "package.tar.gz");
  }

  // The three files an update has to hold. Version and tag are separate, so a test can tell from
  // the contents which build ended up in the install folder.
  std::string release_package(const std::string& version, const std::string& tag) {
    return package({{"version", version + "\n"}, {"voltaryne", "app " + tag}, {"voltaryne-backend", "backend " + tag}});
  }

  // The .minisig text of `bytes`, signed with the named key.
  std::string sign(const std::string& bytes, const std::string& key = "release") {
    const fs::path file = dir_.path() / "to-sign";
    test::write_file(file, bytes);
    // minisign writes the signature beside its input under the same name with .minisig added,
    // which is the file read back below.
    auto r = test::run_process({"/usr/bin/minisign", "-S", "-s", (dir_.path() / (key + ".key")).string(), "-m",
                                file.string(), "-t", "voltaryne update"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return test::read_file(dir_.path() / "to-sign.minisig");
  }

  std::string public_key(const std::string& key = "release") const {
    return test::read_file(dir_.path() / (key + ".pub"));
  }

 private:
  // The -W option makes a key without a password, so that signing later runs without a prompt. The
  // assertion needs a function that returns void, and this helper gives it one.
  void make_key(const std::string& name) {
    auto r = test::run_process({"/usr/bin/minisign", "-G", "-W", "-p", (dir_.path() / (name + ".pub")).string(), "-s",
                                (dir_.path() / (name + ".key")).string()});
    ASSERT_EQ(r.exit_code, 0) << "minisign (installed by scripts/setup.sh) is needed: " << r.err;
  }

  test::TempDir dir_;
  int made_ = 0;
};

// The download is listed under the target this test was built for, so the updater finds an entry
// for itself on whichever machine the tests run.
std::string manifest(const std::string& version, const std::string& url, const std::string& signature) {
  json::Json m = {{"version", version},
                  {"notes", "Faster solves"},
                  {"pub_date", "2026-03-01T12:00:00Z"},
                  {"platforms", {{std::string(release_target()), {{"url", url}, {"signature", signature}}}}}};
  return m.dump();
}

// Sets up an install folder with version 0.2.2 in it and a server that plays the release channel.
// Tests either register an Updater and go through the page's commands or call the Updater
// directly.
class UpdaterPlugin : public ::testing::Test {
 protected:
  UpdaterPlugin() {
    fs::create_directories(folder());
    test::write_file(folder() / "voltaryne", "app 0.2.2");
    test::write_file(folder() / "voltaryne-backend", "backend 0.2.2");
    ::chmod((folder() / "voltaryne").c_str(), 0755);
    ::chmod((folder() / "voltaryne-backend").c_str(), 0755);
    context_->tasks = &tasks_;
    context_->events = events_;
  }

  fs::path folder() const { return dir_.path() / "opt" / "voltaryne"; }
  std::string endpoint() const { return server_.base_url() + "/voltaryne-updates/updates.json"; }
  std::string package_url() const { return server_.base_url() + "/voltaryne-updates/voltaryne-0.2.3.tar.gz"; }

  // loopback_only is what lets the updater use the test server's plain http address. Tests change
  // single fields of the returned copy to try other builds.
  UpdaterSettings settings() const {
    UpdaterSettings s;
    s.endpoint = endpoint();
    s.public_key = kit_.public_key();
    s.current_version = "0.2.2";
    s.install_folder = folder();
    s.loopback_only = true;
    return s;
  }

  // Serves the manifest of 0.2.3 and then `package`, signed by `signature`.
  void offer(const std::string& package, const std::string& signature) {
    // The replies are served in the order they are pushed: the check takes the manifest and the
    // download takes the package. A test has to run both steps before it makes the next offer.
    server_.push(test::reply(200, manifest("0.2.3", package_url(), signature)));
    server_.push(test::reply(200, package, "application/gzip"));
  }

  void register_plugin(std::shared_ptr<Updater> updater) { register_updater_plugin(table_, std::move(updater)); }

  Answer call(std::string command, json::Json args = json::Json::object()) {
    std::promise<Answer> answered;
    route_invocation(table_, Invocation{std::move(command), Payload::of(std::move(args)), AppHandle(context_),
                                        [&](Answer a) { answered.set_value(std::move(a)); }});
    return answered.get_future().get();
  }

  // Besides the contents, the list of names must match, so a staged or partly written file left in
  // the install folder fails the test too.
  void expect_folder_untouched() {
    EXPECT_EQ(test::read_file(folder() / "voltaryne"), "app 0.2.2");
    EXPECT_EQ(test::read_file(folder() / "voltaryne-backend"), "backend 0.2.2");
    EXPECT_EQ(names_in(folder()), (std::vector<std::string>{"voltaryne", "voltaryne-backend"}));
  }

  test::TempDir dir_;
  UpdateKit kit_;
  test::ScriptedServer server_;
  CommandTable table_;
  TaskPool tasks_{2};
  std::shared_ptr<test::RecordingEvents> events_ = std::make_shared<test::RecordingEvents>();
  std::shared_ptr<AppContext> context_ = std::make_shared<AppContext>();
};

TEST_F(UpdaterPlugin, ASignedUpdateInstallsOverBothExecutablesWithItsProgress) {
  // Large enough for several progress pieces; random, so gzip cannot shrink it.
  std::string big(3 * kProgressPieceBytes + 1000, '\0');
  // The fixed seed gives the same bytes on each run. The shift takes the higher bits, because the
  // low bits of this kind of generator repeat after a short period and gzip could shrink them.
  std::generate(big.begin(), big.end(), [n = 12345u]() mutable { return static_cast<char>((n = n * 1103515245u + 12345u) >> 16); });
  const std::string package =
      kit_.package({{"version", "0.2.3\n"}, {"voltaryne", "app 0.2.3" + big}, {"voltaryne-backend", "backend 0.2.3"}});
  offer(package, kit_.sign(package));
  register_plugin(std::make_shared<Updater>(settings()));

  Answer checked = call("check");
  ASSERT_TRUE(checked.ok) << checked.json;
  const json::Json handle = *json::parse_json(checked.json);
  EXPECT_EQ(handle["version"], "0.2.3");
  EXPECT_EQ(handle["current_version"], "0.2.2");
  EXPECT_EQ(handle["date"], "2026-03-01T12:00:00Z");
  EXPECT_EQ(handle["body"], "Faster solves");

  Answer installed = call("download_and_install", {{"rid", handle["rid"]}});
  ASSERT_TRUE(installed.ok) << installed.json;
  // The backend is replaced before the application although the archive lists them the other way
  // round. This is the order in which the package reader returns its files.
  EXPECT_EQ(*json::parse_json(installed.json),
            json::Json({{"version", "0.2.3"},
                        {"folder", folder().string()},
                        {"replaced", {"voltaryne-backend", "voltaryne"}},
                        {"restart_required", true}}));
  EXPECT_EQ(test::read_file(folder() / "voltaryne"), "app 0.2.3" + big);
  EXPECT_EQ(test::read_file(folder() / "voltaryne-backend"), "backend 0.2.3");
  struct stat st {};
  ASSERT_EQ(::stat((folder() / "voltaryne").c_str(), &st), 0);
  // The mask includes the set-id and sticky bits, so the installed file must have exactly 0755 and
  // nothing beyond it.
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  EXPECT_EQ(names_in(folder()), (std::vector<std::string>{"voltaryne", "voltaryne-backend"}));

  // Started, pieces that add up to the package, Finished.
  std::vector<std::string> kinds;
  std::uint64_t received = 0;
  for (const auto& [name, payload] : events_->events()) {
    ASSERT_EQ(name, "updater://download");
    const json::Json e = *json::parse_json(payload);
    EXPECT_EQ(e["rid"], handle["rid"]);
    kinds.push_back(e["event"].get<std::string>());
    // Only Progress events carry a chunk length. Their sum is compared with the size of the
    // compressed archive, as that is what travels, not with the size of the files in it.
    if (kinds.back() == "Progress") received += e["chunk_length"].get<std::uint64_t>();
  }
  ASSERT_GE(kinds.size(), 3u);
  EXPECT_EQ(kinds.front(), "Started");
  EXPECT_EQ(kinds.back(), "Finished");
  EXPECT_EQ(received, package.size());

  // The handle is used up.
  Answer again = call("install", {{"rid", handle["rid"]}});
  EXPECT_FALSE(again.ok);
  // A new Updater numbers its handles from 1. After the install the handle is treated like one
  // that was never downloaded, so the same package cannot be installed twice from it.
  EXPECT_EQ(again.json, "\"Update 1 has not been downloaded: download it first\"");
}

TEST_F(UpdaterPlugin, DownloadThenInstallAreTwoSteps) {
  const std::string package = kit_.release_package("0.2.3", "0.2.3");
  offer(package, kit_.sign(package));
  Updater updater(settings());
  auto handle = updater.check();
  // There are two levels to test: the outer value is missing when the check failed, and the inner
  // one when it succeeded but found nothing newer.
  ASSERT_TRUE(handle && *handle) << (handle ? "no update" : handle.error());
  ASSERT_TRUE(updater.download((*handle)->rid, [](const DownloadEvent&) {}));
  expect_folder_untouched();  // downloaded, verified, not yet installed
  auto report = updater.install((*handle)->rid);
  ASSERT_TRUE(report) << report.error();
  EXPECT_EQ(test::read_file(folder() / "voltaryne"), "app 0.2.3");
}

TEST_F(UpdaterPlugin, AnUpdateThatDoesNotVerifyIsNeverInstalled) {
  const std::string good = kit_.release_package("0.2.3", "0.2.3");
  std::string tampered = good;
  // Flips a single bit in the middle of the archive, while the signature in the table is made over
  // the unchanged bytes.
  tampered[tampered.size() / 2] ^= 0x20;
  // This package carries a genuine signature of the right key, so the signature check passes. It
  // is stopped because the version file inside says 0.2.1 while the manifest offers 0.2.3.
  const std::string replayed = kit_.release_package("0.2.1", "0.2.1");
  // Both of the next packages are signed with the release key as well, so it is the rules for the
  // contents that refuse them.
  const std::string with_link = kit_.package(
      {{"version", "0.2.3"}, {"voltaryne", "app"}, {"voltaryne-backend@", "/usr/bin/env"}});
  const std::string reaching_out = kit_.package(
      {{"version", "0.2.3"}, {"voltaryne", "app"}, {"voltaryne-backend", "backend"}, {"lib/evil.so", "x"}});
  struct Case {
    const char* what;
    std::string package;
    std::string signature;
    std::string error;
  } cases[] = {
      {"tampered after signing", tampered, kit_.sign(good),
       "The signature of update 0.2.3 does not verify (the signature does not match the file); it was not installed"},
      {"signed with another key", good, kit_.sign(good, "stranger"),
       "The signature of update 0.2.3 does not verify (the signature was made with another key); it was not "
       "installed"},
      {"no signature", good, "", "The signature of update 0.2.3 does not verify"},
      {"an older release's signed package", replayed, kit_.sign(replayed),
       "The update package holds version 0.2.1, not the offered 0.2.3"},
      {"a link in the package", with_link, kit_.sign(with_link),
       "The update package is not valid: \"voltaryne-backend\" is not a regular file"},
      {"a path beside the executables", reaching_out, kit_.sign(reaching_out),
       "The update package is not valid: unexpected entry \"lib/evil.so\""},
  };
  // One Updater serves all the cases, so a refused update must not get in the way of the next
  // check.
  register_plugin(std::make_shared<Updater>(settings()));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    offer(c.package, c.signature);
    Answer checked = call("check");
    ASSERT_TRUE(checked.ok) << checked.json;
    const json::Json rid = (*json::parse_json(checked.json))["rid"];
    Answer installed = call("download_and_install", {{"rid", rid}});
    ASSERT_FALSE(installed.ok);
    const std::string error = json::parse_json(installed.json)->get<std::string>();
    // Only the beginning is compared, since the row without a signature leaves out the reason that
    // follows in brackets.
    EXPECT_TRUE(error.starts_with(c.error)) << error;
    expect_folder_untouched();
    // Nothing was kept to install later.
    EXPECT_FALSE(call("install", {{"rid", rid}}).ok);
  }
}

TEST_F(UpdaterPlugin, CheckAnswersTheNewerReleaseOnly) {
  // A check reads the manifest but does not verify the signature in it; that happens with the
  // download. Any text will do here.
  const std::string sig = "unused";
  json::Json no_platform = {{"version", "0.3.0"}, {"platforms", {{"windows-x86_64", {{"url", "x"}, {"signature", sig}}}}}};
  // The running version is 0.2.2. Numbers are compared as numbers, so 0.10.0 is newer although "1"
  // sorts before "2" as text. 0.2.3-rc.1 comes before 0.2.3 but after 0.2.2, so it is offered;
  // 0.2.2-beta comes before 0.2.2 and is not.
  struct Case {
    const char* what;
    test::ScriptedReply reply;
    std::optional<std::string> version;  // the update found
    std::string error;                   // or the failure
  } cases[] = {
      {"a newer release", test::reply(200, manifest("0.10.0", package_url(), sig)), "0.10.0", ""},
      {"a release candidate of the next", test::reply(200, manifest("0.2.3-rc.1", package_url(), sig)), "0.2.3-rc.1", ""},
      {"the running release", test::reply(200, manifest("0.2.2", package_url(), sig)), std::nullopt, ""},
      {"an older release", test::reply(200, manifest("0.1.9", package_url(), sig)), std::nullopt, ""},
      {"the pre-release of the running one", test::reply(200, manifest("0.2.2-beta", package_url(), sig)), std::nullopt, ""},
      {"no download for this machine", test::reply(200, no_platform.dump()), std::nullopt,
       "The release manifest offers version 0.3.0 but no download for " + std::string(release_target())},
      {"a version that is not one", test::reply(200, manifest("v3", package_url(), sig)), std::nullopt,
       "The release manifest is not valid: \"v3\" is not a version of the form 1.2.3"},
      {"not JSON", test::reply(200, "<html>", "text/html"), std::nullopt, "The release manifest is not valid: "},
      {"no manifest", test::reply(404, "", "text/plain"), std::nullopt,
       "Could not read the release manifest: the server answered 404 Not Found"},
      {"a download elsewhere", test::reply(200, manifest("0.2.3", "http://192.0.2.1/p.tar.gz", sig)), std::nullopt,
       "The release manifest's download address is not allowed: only the loopback interface is reached"},
  };
  Updater updater(settings());
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    server_.push(c.reply);
    auto found = updater.check();
    if (!c.error.empty()) {
      ASSERT_FALSE(found);
      EXPECT_TRUE(found.error().starts_with(c.error)) << found.error();
      continue;
    }
    ASSERT_TRUE(found) << found.error();
    // Being up to date is a success with no value in it, so both sides must agree on whether there
    // is a version before the versions are compared.
    ASSERT_EQ(found->has_value(), c.version.has_value());
    if (c.version) EXPECT_EQ((*found)->version, *c.version);
  }
  // The last thing asked of the server is still the manifest: finding an update does not start its
  // download.
  EXPECT_EQ(server_.requests().back().target, "/voltaryne-updates/updates.json");
}

TEST_F(UpdaterPlugin, TheChannelReachesOnlyWhatTheBuildAllows) {
  // The third row uses the very address that works in the other tests. With loopback_only off it
  // is refused for its plain http, so a shipped build makes no exception for a local server.
  struct Case {
    const char* what;
    std::string endpoint;
    bool loopback_only;
    std::string error;  // empty: no update and no request
  } cases[] = {
      {"no channel in this build", "", false, ""},
      {"a shipped build and plain http", "http://updates.example.org/voltaryne-updates/updates.json", false,
       "The update endpoint is not allowed: updates are fetched over https only"},
      {"a shipped build and a loopback server", endpoint(), false,
       "The update endpoint is not allowed: updates are fetched over https only"},
      {"the test channel and a public host", "http://updates.example.org/voltaryne-updates/updates.json", true,
       "The update endpoint is not allowed: only the loopback interface is reached"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    UpdaterSettings s = settings();
    s.endpoint = c.endpoint;
    s.loopback_only = c.loopback_only;
    auto found = Updater(s).check();
    if (c.error.empty()) {
      ASSERT_TRUE(found) << found.error();
      // A build without an endpoint answers "no update" instead of an error.
      EXPECT_FALSE(found->has_value());
    } else {
      ASSERT_FALSE(found);
      EXPECT_TRUE(found.error().starts_with(c.error)) << found.error();
    }
  }
  // The address is judged before anything is sent. In the loopback row the server was running and
  // would have recorded a request.
  EXPECT_TRUE(server_.requests().empty());
}

TEST(ReleaseVersion, OrdersAsSemanticVersions) {
  // Each neighbouring pair tests one rule: a longer pre-release comes after its own prefix, a
  // number before a word (alpha.1, alpha.beta), numbers by value (beta.2, beta.11), and a
  // pre-release before its release.
  const char* ascending[] = {"0.2.2-alpha", "0.2.2-alpha.1", "0.2.2-alpha.beta", "0.2.2-beta.2", "0.2.2-beta.11",
                             "0.2.2-rc.1",  "0.2.2",         "0.2.3",            "0.10.0",       "1.0.0+build.7"};
  // Ten versions give nine pairs; stopping at i + 1 keeps the second index inside the array.
  for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
    auto lower = ReleaseVersion::parse(ascending[i]);
    auto higher = ReleaseVersion::parse(ascending[i + 1]);
    ASSERT_TRUE(lower && higher) << ascending[i] << " " << ascending[i + 1];
    EXPECT_LT(*lower, *higher) << ascending[i] << " < " << ascending[i + 1];
  }
  // Text after the plus sign takes no part in the comparison, so two builds of one version are
  // equal and neither updates the other.
  EXPECT_EQ(*ReleaseVersion::parse("1.0.0+a"), *ReleaseVersion::parse("1.0.0+b"));
  // All three numbers are required, without leading zeros or a "v". A pre-release part must not be
  // empty, nor hold an empty piece as in a..b or a letter outside ASCII.
  for (const char* bad : {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.2.x", "v1.2.3", "1.2.3-", "1.2.3-a..b", "1.2.3-ä"})
    EXPECT_FALSE(ReleaseVersion::parse(bad)) << bad;
}

TEST(UpdatePackage, HoldsExactlyTheVersionAndBothExecutables) {
  UpdateKit kit;
  // Repeated letters compress to far less than the limit of 1000 bytes, so the refusal shows that
  // the size is measured after unpacking.
  const std::string big(2000, 'x');
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> entries;
    std::string error;  // empty: read
  } cases[] = {
      {"the three files", {{"version", "0.2.3\n"}, {"voltaryne", "a"}, {"voltaryne-backend", "b"}}, ""},
      {"no backend", {{"version", "0.2.3"}, {"voltaryne", "a"}}, "it holds no \"voltaryne-backend\""},
      {"no version", {{"voltaryne", "a"}, {"voltaryne-backend", "b"}}, "it holds no \"version\""},
      {"an empty executable", {{"version", "0.2.3"}, {"voltaryne", ""}, {"voltaryne-backend", "b"}},
       "\"voltaryne\" is empty"},
      {"a folder", {{"version", "0.2.3"}, {"bin/voltaryne", "a"}, {"voltaryne-backend", "b"}},
       "unexpected entry \"bin/voltaryne\""},
      {"too large", {{"version", "0.2.3"}, {"voltaryne", big}, {"voltaryne-backend", "b"}},
       "\"voltaryne\" is larger than 1000 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto package = read_update_package(bytes_of(kit.package(c.entries)), 1000);
    if (c.error.empty()) {
      ASSERT_TRUE(package) << package.error();
      // The file in the package ends with a line break, which is trimmed before the version is
      // returned.
      EXPECT_EQ(package->version, "0.2.3");
      ASSERT_EQ(package->files.size(), 2u);
      // The archive holds voltaryne first, yet the backend comes first here, so the result has a
      // fixed order that does not depend on how the package was made.
      EXPECT_EQ(package->files[0].name, "voltaryne-backend");
      EXPECT_EQ(package->files[1].bytes, "a");
    } else {
      ASSERT_FALSE(package);
      EXPECT_EQ(package.error(), c.error);
    }
  }
  // Bytes that are no archive at all must end in an error like the other cases, not in an empty
  // package.
  auto garbage = read_update_package(bytes_of("not an archive"), 1000);
  ASSERT_FALSE(garbage);
  EXPECT_TRUE(garbage.error().starts_with("not a gzip-compressed tar archive")) << garbage.error();
}

}  // namespace
}  // namespace vt
