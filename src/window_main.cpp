// `voltaryne-window`: the application with its window linked in (GTK and
// WebKitGTK), started by `voltaryne window`; takes the same arguments as
// `voltaryne` (lib/run_application.h, lib/invoke.h).
#include <cstring>

#include "lib/assets/asset_table.h"
#include "lib/invoke.h"
#include "lib/run_application.h"
#include "platform/desktop/gtk_web_host.h"
#include "platform/desktop/native_dialogs.h"

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "invoke") == 0) return vt::run_invoke(argc, argv);
  static const vt::WindowHostParts gtk{&vt::platform::make_window_host, &vt::platform::gtk_dialogs,
                                       &vt::platform::prepare_web_engine};
  return vt::run_application(argc, argv, vt::assets::embedded_assets(), &gtk);
}
