// A shell control for tests: no window to theme, close or restart, and no
// browser to open addresses in.
#pragma once

#include <string>

#include "lib/plugins/builtin_plugins.h"

namespace vt::test {

class NoShell : public ShellControl {
 public:
  void set_theme(platform::Theme) override {}
  void exit(int) override {}
  Result<void> restart() override { return fail("no"); }
  Result<void> open_external(const std::string&) override { return fail("no"); }
};

}  // namespace vt::test
