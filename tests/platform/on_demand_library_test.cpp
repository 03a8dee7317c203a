// Libraries opened on first use: a present one gives its entry points; a
// missing library or entry point leaves the feature unusable with a text
// that names it, instead of ending the process.
#include "platform/on_demand_library.h"

#include <gtest/gtest.h>

#include <cstring>

namespace vt::platform {
namespace {

TEST(OnDemandLibrary, BindsWhatIsThereAndNamesWhatIsNot) {
  OnDemandLibrary zlib("libz.so.1");
  const char* (*version)() = nullptr;
  zlib.bind(version, "zlibVersion");
  ASSERT_TRUE(zlib.usable()) << zlib.error();
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(std::strncmp(version(), "1.", 2), 0);

  void (*missing)() = nullptr;
  zlib.bind(missing, "voltaryne_no_such_entry");
  EXPECT_EQ(missing, nullptr);
  EXPECT_FALSE(zlib.usable());
  EXPECT_EQ(zlib.error(), "libz.so.1 has no voltaryne_no_such_entry");

  OnDemandLibrary absent("libvoltaryne-absent.so.7");
  void (*entry)() = nullptr;
  absent.bind(entry, "anything");
  EXPECT_EQ(entry, nullptr);
  EXPECT_FALSE(absent.usable());
  EXPECT_EQ(absent.error().rfind("libvoltaryne-absent.so.7 cannot be loaded: ", 0), 0u) << absent.error();
}

}  // namespace
}  // namespace vt::platform
