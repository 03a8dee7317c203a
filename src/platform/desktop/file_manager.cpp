#include "platform/desktop/file_manager.h"

#include <gio/gio.h>

#include <memory>
#include <thread>

#include "platform/child_process.h"

namespace vt::platform {

namespace {

constexpr int kCallTimeoutMs = 5000;

template <class T>
struct GUnref {
  void operator()(T* p) const { g_object_unref(p); }
};

// Asks the file manager on the session bus; false when there is no bus, no
// file manager that answers there, or it refuses.
bool show_items_over_dbus(const std::filesystem::path& entry) {
  // A connection of our own for this one call: the shared session
  // connection would tie the process to whichever bus it first found.
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (address == nullptr) return false;
  GDBusConnection* raw = g_dbus_connection_new_for_address_sync(
      address, static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
  g_free(address);
  if (raw == nullptr) return false;
  std::unique_ptr<GDBusConnection, GUnref<GDBusConnection>> bus(raw);

  gchar* uri = g_filename_to_uri(entry.c_str(), nullptr, nullptr);
  if (uri == nullptr) return false;
  GVariantBuilder uris;
  g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
  g_variant_builder_add(&uris, "s", uri);
  g_free(uri);
  GVariant* reply = g_dbus_connection_call_sync(
      bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
      "ShowItems", g_variant_new("(ass)", &uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr,
      nullptr);
  g_dbus_connection_close_sync(bus.get(), nullptr, nullptr);
  if (reply == nullptr) return false;
  g_variant_unref(reply);
  return true;
}

}  // namespace

Result<void> show_in_file_manager(const std::filesystem::path& entry) {
  if (show_items_over_dbus(entry)) return {};
  ChildOptions options;
  options.argv = {"xdg-open", entry.parent_path().empty() ? entry.string() : entry.parent_path().string()};
  options.search_path = true;
  // The file manager it starts is the user's, not ours to end.
  options.end_with_parent = false;
  auto opener = std::make_shared<ChildProcess>(TRY(ChildProcess::spawn(options)));
  std::thread([opener] { opener->wait(); }).detach();  // reaped when it ends
  return {};
}

}  // namespace vt::platform
