// A save whose answer was lost with its service counts as done only for a file the save could have
// made at its name: not for any file of the found file's size.
#include "LostSave.h"

#include "../../platform/foundation/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

namespace fs = std::filesystem;

namespace {

constexpr uint64_t kSize = 4096;
constexpr uid_t kOther = 4100081;

// The file at the path as the save would name it: the found file's size, the writer's.
void Whole(const std::string& path) { std::ofstream(path, std::ios::binary) << std::string(kSize, 's'); }

}  // namespace

TEST(LostSave, OnlyAFileTheSaveCouldHaveMadeCounts) {
  TemporaryFolder folder;
  ASSERT_FALSE(folder.path().empty());
  const std::string path = folder.path() + "/found.bin";
  const struct {
    const char* label;
    bool needsRoot;
    std::function<void(SentSave&)> make;  // makes what lies at the name; may change the save
    bool counts;
  } cases[] = {
      {"the save's own file", false, [&](SentSave&) { Whole(path); }, true},
      {"nothing at the name", false, [](SentSave&) {}, false},
      {"a file of another size", false,
       [&](SentSave&) { std::ofstream(path, std::ios::binary) << std::string(kSize - 1, 's'); }, false},
      {"another user's file of the same size", true,
       [&](SentSave&) {
         Whole(path);
         ASSERT_EQ(::chown(path.c_str(), kOther, kOther), 0);
       },
       false},
      {"a second name of another file", false,
       [&](SentSave&) {
         Whole(folder.path() + "/elsewhere.bin");
         fs::create_hard_link(folder.path() + "/elsewhere.bin", path);
       },
       false},
      {"a link to a file of the same size", false,
       [&](SentSave&) {
         Whole(folder.path() + "/elsewhere.bin");
         fs::create_symlink(folder.path() + "/elsewhere.bin", path);
       },
       false},
      {"a folder", false, [&](SentSave&) { fs::create_directory(path); }, false},
      {"a file named before the save was sent", false,
       [&](SentSave& save) {
         Whole(path);
         struct stat info {};
         ASSERT_EQ(::stat(path.c_str(), &info), 0);
         save.sent = {info.st_ctim.tv_sec + 60, 0};
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    if (c.needsRoot && ::geteuid() != 0) continue;
    for (const auto& entry : fs::directory_iterator(folder.path())) fs::remove_all(entry.path());
    SentSave save{path, kSize, ::geteuid(), SaveSendTime()};
    c.make(save);
    EXPECT_EQ(LostSaveNamed(save), c.counts);
  }
}
