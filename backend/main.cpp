// The analysis backend's entry point (backend/app/run_backend.h).
#include "backend/app/run_backend.h"

int main(int argc, char** argv) { return vt::backend::run_backend(argc, argv); }
