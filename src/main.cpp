// Voltaryne's entry point. `voltaryne invoke NAME [ARGS]` calls one command
// from a shell; every other form starts the application (lib/run_application.h).
#include <cstring>

#include "lib/assets/asset_table.h"
#include "lib/invoke.h"
#include "lib/run_application.h"

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "invoke") == 0) return vt::run_invoke(argc, argv);
  return vt::run_application(argc, argv, vt::assets::embedded_assets());
}
