/*
 * Formats temporary image files with the real mkfs tools, then checks that probing and mapping
 * them gives the expected kind, type and label. Each ImageCase carries the command and the
 * expected results, and the fixture owns the image file. A case whose tool is not installed is
 * skipped.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include "ToolRunner.h"

#include <cstdio>
#include <filesystem>
#include <string>

#include "VolumeKind.h"
#include "VolumeProbe.h"

using namespace diskarbitration;
namespace fs = std::filesystem;

namespace {

struct ImageCase {
  const char* label;
  const char* tool;
  const char* format;  // printf pattern taking the image path
  uint64_t megabytes;
  const char* kind;
  const char* type;
  const char* volumeName;
};

class BlkidProbe : public ::testing::TestWithParam<ImageCase> {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "mirendale-probe-XXXXXX").string();
    int fd = ::mkstemp(pattern.data());
    ASSERT_GE(fd, 0);
    ::close(fd);
    // mkstemp has replaced the X's in pattern, so it now holds the real path; the tools open the
    // file by that path, not by the descriptor.
    image = pattern;
  }
  void TearDown() override { fs::remove(image); }
  std::string image;
};

}  // namespace

// The probe on images made by the real tools: the version tells FAT32 from FAT16.
TEST_P(BlkidProbe, RecognisesImagesMadeByTheTools) {
  const ImageCase& c = GetParam();
  if (!HaveTool(c.tool)) GTEST_SKIP() << c.tool << " is not installed";
  // mkstemp leaves an empty file, so it needs its size before formatting: 40 megabytes become
  // 41943040 bytes.
  fs::resize_file(image, c.megabytes * 1024 * 1024);
  char command[512];
  std::snprintf(command, sizeof command, c.format, image.c_str());
  ASSERT_TRUE(RunTool(command)) << command;
  ProbeTags tags = ProbeWithBlkid(image);
  auto mapped = MapFileSystem(tags["TYPE"], tags["VERSION"]);
  // Must stop the test here, because mapped is dereferenced below.
  ASSERT_TRUE(mapped) << "no file system found";
  EXPECT_EQ(mapped->kind, c.kind);
  EXPECT_EQ(mapped->type, c.type);
  EXPECT_EQ(tags["LABEL"], c.volumeName);
}

// The lambda makes the label the last part of the test's name, so labels must be unique and hold
// only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Tools, BlkidProbe,
    ::testing::Values(ImageCase{"FAT32", "mkfs.fat", "mkfs.fat -F 32 -n FATTHIRTY '%s'", 40, "msdos", "MS-DOS (FAT32)",
                                "FATTHIRTY"},
                      ImageCase{"FAT16", "mkfs.fat", "mkfs.fat -F 16 -n FATSIXTEEN '%s'", 16, "msdos",
                                "MS-DOS (FAT16)", "FATSIXTEEN"},
                      ImageCase{"exFAT", "mkfs.exfat", "mkfs.exfat -L CARD '%s'", 16, "exfat", "ExFAT", "CARD"},
                      ImageCase{"NTFS", "mkntfs", "mkntfs -F -Q -L WINDISK '%s'", 16, "ntfs",
                                "Windows NT File System (NTFS)", "WINDISK"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(BlkidProbeFailure, MissingDeviceGivesNoTags) { EXPECT_TRUE(ProbeWithBlkid("/nonexistent/device").empty()); }
