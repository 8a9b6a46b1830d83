// Every build runs each fuzz harness over its seed corpus and over the inputs that once made it
// fail (regressions/<harness>/), so a mended fault stays mended without a fuzzing run.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace fs = std::filesystem;

TEST(FuzzReplay, SeedsAndRegressionsRunClean) {
  const fs::path root = MIRENDALE_FUZZ_DIR;
  size_t inputs = 0;
  for (const char* folder : {"corpus", "regressions"}) {
    const fs::path dir = root / folder / MIRENDALE_FUZZ_NAME;
    if (!fs::is_directory(dir)) continue;
    for (const auto& entry : fs::directory_iterator(dir)) {
      if (!entry.is_regular_file() || entry.path().filename().string().front() == '.') continue;
      std::ifstream in(entry.path(), std::ios::binary);
      const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
      SCOPED_TRACE(entry.path().string());
      EXPECT_EQ(LLVMFuzzerTestOneInput(bytes.data(), bytes.size()), 0);
      ++inputs;
    }
  }
  const uint8_t nothing = 0;
  EXPECT_EQ(LLVMFuzzerTestOneInput(&nothing, 0), 0);
  EXPECT_GT(inputs, 0u) << "a harness without seeds explores nothing";
}
