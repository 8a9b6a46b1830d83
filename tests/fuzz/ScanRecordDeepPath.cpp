// A record whose one file lies a million folders deep goes through the record harness: read,
// filed into the path tree and freed, with nothing walked by recursion as deep as the path.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "DeepPathRecord.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

TEST(ScanRecordHarness, TakesAFileAMillionFoldersDeep) {
  // The harness's disk: an attached FAT volume "Camera" of 500107862016 bytes.
  const std::string record = DeepPathRecord(1000000, "Camera", "msdos", 500107862016);
  EXPECT_EQ(LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(record.data()), record.size()), 0);
}
