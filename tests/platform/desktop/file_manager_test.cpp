// Showing an entry in the file manager over D-Bus: a bus of the test's own
// (dbus-daemon) with a stand-in file manager on it, which records what it is
// asked to show. Where no file manager answers, xdg-open is used instead
// (see tests/files/folder_commands_test.cpp).
#include "platform/desktop/file_manager.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <future>
#include <mutex>
#include <thread>

#include "platform/child_process.h"
#include "support/temp_dir.h"

namespace vt::platform {
namespace {

namespace fs = std::filesystem;

// The handler in serve unpacks its arguments as "(as&s)", so the two "in" arguments here must keep
// their types and order. The object is registered with interfaces[0], which makes the position of
// the interface in this text matter as well.
constexpr const char* kInterface = R"(<node>
  <interface name="org.freedesktop.FileManager1">
    <method name="ShowItems"><arg type="as" name="uris" direction="in"/><arg type="s" name="startup_id" direction="in"/></method>
  </interface>
</node>)";

// A file manager on its own bus, serving from a thread of its own.
class StandInFileManager {
 public:
  // Returns only after serve has reported through the promise, so ok_, context_ and loop_ are set
  // before a caller can use or destroy the object. The promise lives on this stack, so serve must
  // not touch it after set_value.
  explicit StandInFileManager(std::string address) : address_(std::move(address)) {
    std::promise<bool> ready;
    auto registered = ready.get_future();
    thread_ = std::thread([this, &ready] { serve(ready); });
    ok_ = registered.get();
  }
  ~StandInFileManager() {
    // While the serving thread runs the loop it owns the context, so the quit is queued there and
    // runs on that thread. G_SOURCE_REMOVE makes it run once.
    if (loop_ != nullptr) g_main_context_invoke(context_, [](gpointer loop) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(loop));
        return G_SOURCE_REMOVE;
      }, loop_);
    // The thread uses mutex_, shown_ and loop_, so it has to end before the members are destroyed.
    thread_.join();
  }
  bool ok() const { return ok_; }
  // Gives a copy taken under the lock, because the handler appends from the serving thread.
  std::vector<std::string> shown() {
    std::lock_guard lock(mutex_);
    return shown_;
  }

 private:
  void serve(std::promise<bool>& ready) {
    context_ = g_main_context_new();
    // GDBus delivers calls on a registered object to the context that was the thread's default at
    // registration. Without this push they would go to the global context, which nothing in this
    // test iterates.
    g_main_context_push_thread_default(context_);
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address_.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kInterface, nullptr);
    static const GDBusInterfaceVTable vtable = {
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
           GDBusMethodInvocation* invocation, gpointer self) {
          GVariantIter* uris = nullptr;
          const gchar* startup = nullptr;
          // "as" yields an iterator that must be freed below, while "&s" only borrows a pointer
          // into parameters, so startup is not freed.
          g_variant_get(parameters, "(as&s)", &uris, &startup);
          auto* me = static_cast<StandInFileManager*>(self);
          for (const gchar* uri = nullptr; g_variant_iter_next(uris, "&s", &uri);) {
            std::lock_guard lock(me->mutex_);
            me->shown_.emplace_back(uri);
          }
          g_variant_iter_free(uris);
          // The reply goes out after the URIs are stored, so a caller that has its answer will
          // find them in shown(). Null is an empty reply, as ShowItems has no "out" argument.
          g_dbus_method_invocation_return_value(invocation, nullptr);
        },
        nullptr, nullptr, {}};
    // The object is registered before the name is requested, so whoever reaches the name finds the
    // object already there.
    bool ok = bus != nullptr && node != nullptr &&
              g_dbus_connection_register_object(bus, "/org/freedesktop/FileManager1", node->interfaces[0], &vtable,
                                                this, nullptr, nullptr) != 0;
    if (ok) {
      GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                    "org.freedesktop.DBus", "RequestName",
                                                    g_variant_new("(su)", "org.freedesktop.FileManager1", 0u),
                                                    nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
      ok = reply != nullptr;
      if (reply != nullptr) g_variant_unref(reply);
    }
    // Made even when the setup failed, so that the destructor has a loop to quit and a thread it
    // can join.
    loop_ = g_main_loop_new(context_, FALSE);
    ready.set_value(ok);
    g_main_loop_run(loop_);
    g_main_loop_unref(loop_);
    if (node != nullptr) g_dbus_node_info_unref(node);
    if (bus != nullptr) g_object_unref(bus);
    g_main_context_pop_thread_default(context_);
    g_main_context_unref(context_);
  }

  std::string address_;
  std::thread thread_;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  bool ok_ = false;
  std::mutex mutex_;
  std::vector<std::string> shown_;
};

TEST(FileManager, AskedOverDBusWhereAFileManagerAnswers) {
  if (!find_program_in_path("dbus-daemon")) GTEST_SKIP() << "no dbus-daemon";
  ChildOptions options;
  options.argv = {"dbus-daemon", "--session", "--nofork", "--print-address=1"};
  options.search_path = true;
  options.stdout_pipe = true;
  auto daemon = ChildProcess::spawn(options);
  ASSERT_TRUE(daemon) << daemon.error();
  std::string address;
  // Reads a byte at a time and stops at the newline: the daemon stays running with its stdout
  // open, so waiting for end of stream would block.
  for (char c; ::read(daemon->stdout_fd(), &c, 1) == 1 && c != '\n';) address += c;
  ASSERT_FALSE(address.empty());

  test::TempDir dir;
  fs::create_directory(dir.path() / "bin");
  // This xdg-open leaves a marker file when run, and comes first on the PATH set below, so any use
  // of the fallback can be seen.
  std::ofstream(dir.path() / "bin" / "xdg-open") << "#!/bin/sh\ntouch '" << (dir.path() / "xdg-open-ran").string()
                                                 << "'\n";
  fs::permissions(dir.path() / "bin" / "xdg-open", fs::perms::owner_all);
  test::ScopedEnv path("PATH", (dir.path() / "bin").string() + ":/usr/bin:/bin");
  test::ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", address);
  {
    StandInFileManager manager(address);
    ASSERT_TRUE(manager.ok());
    std::ofstream(dir.path() / "my grid.db");
    ASSERT_TRUE(show_in_file_manager(dir.path() / "my grid.db"));
    // The space in the file name has to arrive percent-encoded: "my grid.db" becomes
    // "my%20grid.db".
    EXPECT_EQ(manager.shown(), std::vector<std::string>{"file://" + dir.path().string() + "/my%20grid.db"});
  }
  // Gives an xdg-open started by mistake time to leave its marker before its absence is checked.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(fs::exists(dir.path() / "xdg-open-ran"));
  daemon->terminate();
}

}  // namespace
}  // namespace vt::platform
