// A running player's confinement, read from /proc while it waits for its next command: as root it
// runs as another user with no capability; any user's player takes no new privileges, runs under
// its filter and its memory ceiling, and holds only its five descriptors, so it can open no file.

#include "MediaBytes.h"
#include "MediaPlayerProcess.h"
#include "ProcText.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <sstream>

namespace {

// A field of the status file without the blanks around it.
std::string Field(const std::string& status, const std::string& name) {
  const std::string value = ProcStatusField(status, name).value_or("?");
  const size_t start = value.find_first_not_of(" \t");
  return start == std::string::npos ? std::string() : value.substr(start, value.find_last_not_of(" \t") + 1 - start);
}

std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

}  // namespace

TEST(MediaPlayerConfinement, RightsLimitsAndDescriptors) {
  const std::vector<uint8_t> bytes = FixtureBytes("media/clip.mp4");
  std::unique_ptr<MediaPlayerProcess> player = StartPlayerOn(bytes);
  ASSERT_TRUE(player);
  ASSERT_TRUE(player->Open());
  ASSERT_TRUE(player->Next());
  const std::string proc = "/proc/" + std::to_string(player->Pid());
  const std::string status = proc + "/status";

  EXPECT_EQ(Field(status, "NoNewPrivs"), "1");
  EXPECT_EQ(Field(status, "Seccomp"), "2");
  EXPECT_EQ(Field(status, "CapEff"), "0000000000000000");
  EXPECT_EQ(Field(status, "CapPrm"), "0000000000000000");
  if (geteuid() == 0) {
    const std::vector<std::string> uids = Words(Field(status, "Uid"));
    ASSERT_EQ(uids.size(), 4u);
    for (const std::string& uid : uids) EXPECT_NE(uid, "0");
    const std::vector<std::string> gids = Words(Field(status, "Gid"));
    ASSERT_EQ(gids.size(), 4u);
    for (const std::string& gid : gids) EXPECT_NE(gid, "0");
    EXPECT_EQ(Field(status, "CapBnd"), "0000000000000000");
    EXPECT_EQ(Field(status, "Groups"), "");
  }

  std::vector<int> descriptors;
  for (const auto& entry : std::filesystem::directory_iterator(proc + "/fd"))
    descriptors.push_back(std::stoi(entry.path().filename().string()));
  std::sort(descriptors.begin(), descriptors.end());
  EXPECT_EQ(descriptors, (std::vector<int>{0, 1, 2, 3, 4}));

  const std::string limits = ProcText(proc + "/limits");
  const size_t line = limits.find("Max address space");
  ASSERT_NE(line, std::string::npos);
  EXPECT_EQ(limits.substr(line, limits.find('\n', line) - line).find("unlimited"), std::string::npos);
  // Still playing after all that was looked at.
  EXPECT_TRUE(player->Seek(0));
  EXPECT_TRUE(player->Next());
}
