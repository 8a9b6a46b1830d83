// A file written in pieces replaces its target only on commit; dropped, it leaves no trace.
#include "AtomicFile.h"
#include "MountedVolume.h"
#include "TemporaryFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

size_t FilesIn(const std::string& folder) {
  size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++count;
  return count;
}

TEST(AtomicFileWriter, ReplacesTheTargetOnlyWhenCommitted) {
  TemporaryFolder folder;
  const std::string target = folder.file("record.dat");
  ASSERT_TRUE(foundation::WriteFileAtomically(target, "old"));
  std::string expected;
  {
    foundation::AtomicFileWriter writer(target);
    // Pieces smaller and larger than the writer's buffer.
    for (int i = 0; i < 3000; ++i) {
      const std::string piece = std::string(static_cast<size_t>(i % 700) + 1, static_cast<char>('a' + i % 26));
      writer.Write(piece);
      expected += piece;
    }
    const std::string large(3 << 20, 'x');
    writer.Write(large);
    expected += large;
    EXPECT_EQ(foundation::ReadWholeFile(target, 1 << 30), "old");
    ASSERT_TRUE(writer.Commit());
  }
  EXPECT_EQ(foundation::ReadWholeFile(target, 1 << 30), expected);
  {
    foundation::AtomicFileWriter dropped(target);
    dropped.Write("never");
  }
  EXPECT_EQ(foundation::ReadWholeFile(target, 1 << 30), expected);
  EXPECT_EQ(FilesIn(folder.path()), 1u);
  foundation::AtomicFileWriter nowhere(folder.file("missing/record.dat"));
  EXPECT_FALSE(nowhere.ok());
  EXPECT_FALSE(nowhere.Commit());
}

// FAT keeps no modes and its drivers refuse to change one: the file is written all the same.
TEST(AtomicFileWriter, WritesOntoAFileSystemWithoutModes) {
  MountedVolume fat(MountedVolume::Kind::Fusefat);
  if (!fat.Skip().empty()) GTEST_SKIP() << fat.Skip();
  const std::string target = fat.Path() + "/RECORD.DAT";
  foundation::AtomicFileWriter writer(target);
  writer.Write("scan");
  ASSERT_TRUE(writer.Commit()) << writer.Failure().step;
  EXPECT_EQ(foundation::ReadWholeFile(target, 1 << 20), "scan");
}

}  // namespace
