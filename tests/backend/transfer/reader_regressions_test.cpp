// The fuzz targets' seeds (small networks, and small files declaring huge
// contents) and past findings (fuzz/regressions/{netcdf,csv,excel}), run
// through the readers of model imports as the fuzz targets run them: each
// ends in a network or an error text, and what must hold holds.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "../../../fuzz/reader_inputs.h"
#include "support/temp_dir.h"

namespace vt::backend {
namespace {

namespace fs = std::filesystem;

TEST(ReaderRegressions, SeedsAndPastFindingsEndInAValueOrAnError) {
  const fs::path fuzz = fs::path(VOLTARYNE_SOURCE_DIR) / "fuzz";
  using Reader = bool (*)(std::string_view, const fs::path&);
  const std::vector<std::pair<std::string, Reader>> readers = {
      {"netcdf", &fuzz::read_netcdf_input}, {"csv", &fuzz::read_csv_input}, {"excel", &fuzz::read_workbook_input}};
  for (const auto& [name, read] : readers) {
    int inputs = 0;
    for (const char* kind : {"seeds", "regressions"}) {
      const fs::path dir = fuzz / kind / name;
      if (!fs::is_directory(dir)) continue;
      for (const auto& entry : fs::directory_iterator(dir)) {
        SCOPED_TRACE(entry.path().string());
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        test::TempDir work;
        EXPECT_TRUE(read(bytes.str(), work.path()));
        ++inputs;
      }
    }
    EXPECT_GT(inputs, 0) << "the " << name << " reader's seeds are in fuzz/seeds/" << name;
  }
}

}  // namespace
}  // namespace vt::backend
