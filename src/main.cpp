// Voltaryne's entry point. `voltaryne invoke NAME [ARGS]` calls one command
// from a shell; the other modes start the application.
#include <cstdio>
#include <cstring>

#include "lib/invoke.h"

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "invoke") == 0) return vt::run_invoke(argc, argv);
  std::fprintf(stderr, "usage: voltaryne invoke NAME [ARGS_JSON]\n");
  return 2;
}
