// Scanner walks on damaged and deep volumes: folders pointing at an ancestor, a folder chain
// with a cycle, chains crossing each other, a path longer than any the volume can name, an
// exFAT set over a cluster boundary.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <random>

#include "CExFATVolume.h"
#include "ExFatEntrySets.h"
#include "FatLongNameSweep.h"
#include "NSRecoverFileFAT32.h"
#include "RecordingDelegate.h"
#include "ScanExFAT.h"
#include "ScanFAT16.h"
#include "ScanFAT32.h"
#include "SyntheticVolume.h"
#include "WideText.h"

namespace {

const std::string kRoot = "/V/";

void PutEntries(SyntheticVolume& image, uint64_t offset, const std::vector<std::vector<uint8_t>>& entries) {
  for (const auto& e : entries) {
    image.Put(offset, e.data(), e.size());
    offset += e.size();
  }
}

// Runs a FAT32 scan on another thread so a hang fails the test instead of blocking it.
bool ScanFinishes(const std::string& bsd, RecordingDelegate& delegate) {
  ScanFAT32 scanner;
  scanner.delegate = &delegate;
  auto done = std::async(std::launch::async, [&] { scanner.scan(bsd, kRoot, kRoot); });
  const bool finished = done.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  if (!finished) scanner.setIsStop(true);
  return finished;
}

TEST(Fat32WalkTest, DeletedFolderPointingAtItsAncestorIsWalkedOnce) {
  Fat32Layout layout;
  SyntheticVolume image(layout.ImageBytes());
  layout.WriteBoot(image);
  layout.SetFat(image, 2, 0x0FFFFFFF);
  layout.SetFat(image, 3, 0x0FFFFFFF);
  layout.SetFat(image, 10, 0x0FFFFFFF);
  PutEntries(image, layout.ClusterOffset(2), {FatEntry("DIR        ", 0x10, 3, 0)});
  std::vector<uint8_t> loop = FatEntry("_OOP       ", 0x10, 3, 0);  // deleted, points at its own folder
  loop[0] = 0xE5;
  PutEntries(image, layout.ClusterOffset(3),
             {FatEntry(".          ", 0x10, 3, 0), FatEntry("..         ", 0x10, 0, 0), loop,
              FatEntry("FILE    TXT", 0x20, 10, 100)});
  RecordingDelegate delegate;
  ASSERT_TRUE(ScanFinishes(image.Save(), delegate));
  EXPECT_EQ(delegate.completions, 1);
  ASSERT_EQ(delegate.records.size(), 1u);
  EXPECT_EQ(delegate.records[0].Path, "/V/DIR/");
  EXPECT_EQ(delegate.records[0].FileName, "FILE.TXT");
}

TEST(Fat32WalkTest, FolderChainWithACycleEnds) {
  Fat32Layout layout;
  SyntheticVolume image(layout.ImageBytes());
  layout.WriteBoot(image);
  layout.SetFat(image, 2, 4);
  layout.SetFat(image, 4, 5);
  layout.SetFat(image, 5, 2);
  PutEntries(image, layout.ClusterOffset(2), {FatEntry("A       TXT", 0x20, 20, 10)});
  RecordingDelegate delegate;
  ASSERT_TRUE(ScanFinishes(image.Save(), delegate));
  EXPECT_EQ(delegate.completions, 1);
  // The cycle is not trusted: the folder is read through its first cluster.
  EXPECT_EQ(delegate.records.size(), 1u);
}

TEST(Fat32WalkTest, ALiveFolderIsListedUnderItsOwnPathAfterADeletedFolderLedIntoIt) {
  Fat32Layout layout;
  SyntheticVolume image(layout.ImageBytes());
  layout.WriteBoot(image);
  layout.SetFat(image, 2, 0x0FFFFFFF);
  layout.SetFat(image, 5, 0x0FFFFFFF);
  layout.SetFat(image, 10, 0x0FFFFFFF);
  // The deleted folder's first cluster now belongs to LIVE, and comes first in the root.
  std::vector<uint8_t> old = FatEntry("_OLD       ", 0x10, 5, 0);
  old[0] = 0xE5;
  PutEntries(image, layout.ClusterOffset(2), {old, FatEntry("LIVE       ", 0x10, 5, 0)});
  PutEntries(image, layout.ClusterOffset(5),
             {FatEntry(".          ", 0x10, 5, 0), FatEntry("..         ", 0x10, 0, 0),
              FatEntry("FILE    TXT", 0x20, 10, 100)});
  RecordingDelegate delegate;
  ASSERT_TRUE(ScanFinishes(image.Save(), delegate));
  EXPECT_NE(delegate.Find("/V/LIVE/", "FILE.TXT"), nullptr);
}

TEST(Fat32WalkTest, StaleFolderEntriesSharingClustersDoNotMultiplyTheWalk) {
  Fat32Layout layout;
  SyntheticVolume image(layout.ImageBytes());
  layout.WriteBoot(image);
  layout.SetFat(image, 2, 0x0FFFFFFF);
  // Twelve levels, each folder holding twenty deleted entries for the next: 20^12 paths.
  constexpr uint32_t kFirst = 5, kLevels = 12;
  PutEntries(image, layout.ClusterOffset(2), {FatEntry("TOP        ", 0x10, kFirst, 0)});
  for (uint32_t level = 0; level < kLevels; ++level) {
    const uint32_t cluster = kFirst + level;
    layout.SetFat(image, cluster, 0x0FFFFFFF);
    std::vector<std::vector<uint8_t>> entries = {FatEntry(".          ", 0x10, cluster, 0),
                                                 FatEntry("..         ", 0x10, 0, 0)};
    for (int i = 0; i < 20; ++i) {
      std::string name = "_D" + std::to_string(10 + i) + "        ";
      std::vector<uint8_t> e = FatEntry(name.c_str(), 0x10, cluster + 1, 0);
      e[0] = 0xE5;
      entries.push_back(e);
    }
    entries.push_back(FatEntry("FILE    TXT", 0x20, 100, 10));
    PutEntries(image, layout.ClusterOffset(cluster), entries);
  }
  RecordingDelegate delegate;
  ASSERT_TRUE(ScanFinishes(image.Save(), delegate));
  EXPECT_EQ(delegate.completions, 1);
  EXPECT_NE(delegate.Find("/V/TOP/", "FILE.TXT"), nullptr);
  // Each folder cluster is walked once live and a few more times through stale entries.
  EXPECT_LE(delegate.records.size(), kLevels * (1 + FatScannerBase::kMaxStaleWalks));
}

// Long-name parts (disk order) of `name` for the short entry `shortEntry`, checksums set.
std::vector<std::vector<uint8_t>> LongParts(const std::u16string& name, const std::vector<uint8_t>& shortEntry) {
  const std::vector<uint8_t> bytes = FatLongEntries(name);
  std::vector<std::vector<uint8_t>> parts;
  for (size_t at = 0; at < bytes.size(); at += 32) {
    parts.emplace_back(bytes.begin() + long(at), bytes.begin() + long(at + 32));
    parts.back()[13] = CFatLongNameSweep::ShortNameChecksum(shortEntry.data());
  }
  return parts;
}

// A chain of live folders under the root: level n (1 and up) at cluster 100 + n, named
// "Dnnnn" or by a long name, each one cluster holding "." and "..", then the next level.
struct Fat32Chain {
  Fat32Layout layout;
  SyntheticVolume image{layout.ImageBytes()};
  std::vector<std::vector<std::vector<uint8_t>>> entries;  // of the root (level 0) and each level
  std::vector<std::string> names;                          // of each level, [0] unused

  explicit Fat32Chain(unsigned levels, size_t longNameLength = 0) : entries(levels + 1), names(levels + 1) {
    layout.WriteBoot(image);
    for (unsigned level = 0; level <= levels; ++level) {
      layout.SetFat(image, Cluster(level), 0x0FFFFFFF);
      if (level > 0)
        entries[level] = {FatEntry(".          ", 0x10, Cluster(level), 0),
                          FatEntry("..         ", 0x10, level == 1 ? 0 : Cluster(level - 1), 0)};
      if (level == levels) continue;
      const std::vector<uint8_t> next = FatEntry(ShortName('D', level + 1).c_str(), 0x10, Cluster(level + 1), 0);
      names[level + 1] = ShortName('D', level + 1).substr(0, 5);
      if (longNameLength > 0) {
        std::string name = "Folder " + std::to_string(level + 1) + " ";
        name.resize(longNameLength, 'x');
        names[level + 1] = name;
        for (auto& part : LongParts(std::u16string(name.begin(), name.end()), next)) entries[level].push_back(part);
      }
      entries[level].push_back(next);
    }
  }
  static uint32_t Cluster(unsigned level) { return level == 0 ? 2 : 100 + level; }
  // "D0042      ": an 8.3 name of the kind and number.
  static std::string ShortName(char kind, unsigned n) {
    char name[12];
    std::snprintf(name, sizeof name, "%c%04u   %s", kind, n, kind == 'F' ? "TXT" : "   ");
    return name;
  }
  static std::string FileName(unsigned level) { return ShortName('F', level).substr(0, 5) + ".TXT"; }
  void AddFile(unsigned level, uint32_t cluster) {
    entries[level].push_back(FatEntry(ShortName('F', level).c_str(), 0x20, cluster, 100));
  }
  std::string Path(unsigned level) const {
    std::string path = kRoot;
    for (unsigned n = 1; n <= level; ++n) path += names[n] + "/";
    return path;
  }
  std::string Save() {
    for (unsigned level = 0; level < entries.size(); ++level)
      PutEntries(image, layout.ClusterOffset(Cluster(level)), entries[level]);
    return image.Save();
  }
};

// Where the folder at the bottom of a 300-level chain points back to.
struct LoopCase {
  const char* name;
  unsigned target;  // level; 0 is the root
};

class Fat32LoopTest : public ::testing::TestWithParam<LoopCase> {};

TEST_P(Fat32LoopTest, AFolderPointingBackEndsTheWalkWithEveryFileListedOnce) {
  constexpr unsigned kLevels = 300;
  Fat32Chain chain(kLevels);
  chain.entries[kLevels].push_back(FatEntry("LOOP       ", 0x10, Fat32Chain::Cluster(GetParam().target), 0));
  for (unsigned level : {1u, 200u, kLevels}) chain.AddFile(level, 5000 + level);
  RecordingDelegate delegate;
  ASSERT_TRUE(ScanFinishes(chain.Save(), delegate));
  EXPECT_EQ(delegate.completions, 1);
  ASSERT_EQ(delegate.records.size(), 3u);
  for (unsigned level : {1u, 200u, kLevels}) {
    EXPECT_NE(delegate.Find(chain.Path(level), Fat32Chain::FileName(level)), nullptr) << level;
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, Fat32LoopTest,
                         ::testing::Values(LoopCase{"itself", 300}, LoopCase{"its_parent", 299},
                                           LoopCase{"a_far_ancestor", 10}, LoopCase{"the_root", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Fat32WalkTest, ChainsRunningIntoOneClusterReadItOnce) {
  // Every folder of the chain goes on into cluster 90, which holds one file: a volume's
  // folders never share clusters, so it is read as the first folder's only.
  constexpr unsigned kLevels = 200;
  Fat32Chain chain(kLevels);
  for (unsigned level = 1; level <= kLevels; ++level) chain.layout.SetFat(chain.image, Fat32Chain::Cluster(level), 90);
  chain.layout.SetFat(chain.image, 90, 0x0FFFFFFF);
  PutEntries(chain.image, chain.layout.ClusterOffset(90), {FatEntry("SHARED  TXT", 0x20, 6000, 100)});
  chain.AddFile(kLevels, 5000);
  RecordingDelegate delegate;
  ASSERT_TRUE(ScanFinishes(chain.Save(), delegate));
  EXPECT_EQ(delegate.completions, 1);
  ASSERT_EQ(delegate.records.size(), 2u);
  EXPECT_NE(delegate.Find(chain.Path(1), "SHARED.TXT"), nullptr);
  EXPECT_NE(delegate.Find(chain.Path(kLevels), Fat32Chain::FileName(kLevels)), nullptr);
}

TEST(Fat32WalkTest, FilesBelowTheLongestPathAreListedUnderAFolderThatSaysTheyLieDeeper) {
  // Names of 250 characters: 130 levels fit in the longest path, the ones below do not.
  constexpr unsigned kLevels = 140, kFitting = 130;
  Fat32Chain chain(kLevels, 250);
  for (unsigned level : {kFitting, kFitting + 1, kLevels}) chain.AddFile(level, 5000 + level);
  ASSERT_LE(chain.Path(kFitting).size(), FatWalkPath::kMaxFolderPath);
  ASSERT_GT(chain.Path(kFitting + 1).size(), FatWalkPath::kMaxFolderPath);
  RecordingDelegate delegate;
  ASSERT_TRUE(ScanFinishes(chain.Save(), delegate));
  EXPECT_EQ(delegate.completions, 1);
  ASSERT_EQ(delegate.records.size(), 3u);
  const std::string deeper = chain.Path(kFitting) + "DeeperDir/";
  EXPECT_NE(delegate.Find(chain.Path(kFitting), Fat32Chain::FileName(kFitting)), nullptr);
  EXPECT_NE(delegate.Find(deeper, Fat32Chain::FileName(kFitting + 1)), nullptr);
  EXPECT_NE(delegate.Find(deeper, Fat32Chain::FileName(kLevels)), nullptr);
}

// The walk's UTF-8 folder text, grown a folder at a time, is the text of the whole path.
TEST(FatWalkPathTest, TheTextGrownAFolderAtATimeIsTheWholePathsText) {
  const std::vector<std::vector<std::u32string>> chains = {
      {U"Docs", U"2024", U"Q3"},
      {U"Семейные фото", U"报告", U"Party \U0001F389"},
      {U"before", std::u32string(U"cut\0here", 8), U"after"},   // a zero character ends the text
      {U"fine", std::u32string(1, char32_t(0xD800)), U"more"},  // a value that is no character
      {std::u32string(1, char32_t(0x110000)), std::u32string(U"a\0b", 3)},
  };
  for (const auto& chain : chains) {
    FatWalkPath path(U"/V/");
    std::u32string whole = U"/V/";
    std::vector<FatWalkPath::Mark> marks;
    for (const std::u32string& name : chain) {
      marks.push_back(path.Enter(name));
      whole += name + U"/";
      EXPECT_EQ(path.Text(), whole);
      EXPECT_EQ(path.Utf8(), w2a(whole).value_or(""));
    }
    path.Leave(marks.front());
    EXPECT_EQ(path.Utf8(), "/V/");
  }
}

// A deleted folder in the root at cluster 10 (its chain cleared), holding deleted files of
// 100 bytes each in clusters from 1000 on: entries[0] is its "." entry.
struct DeletedFolderImage {
  Fat32Layout layout;
  SyntheticVolume image{layout.ImageBytes()};
  static constexpr uint32_t kFolder = 10;
  static constexpr size_t kPerCluster = 128;  // 4096-byte clusters

  DeletedFolderImage() {
    layout.WriteBoot(image);
    layout.SetFat(image, 2, 0x0FFFFFFF);
    std::vector<uint8_t> folder = FatEntry("_LD        ", 0x10, kFolder, 0);
    folder[0] = 0xE5;
    std::vector<std::vector<uint8_t>> root = LongParts(u"Old Projects", folder);
    for (auto& part : root) part[0] = 0xE5;
    root.push_back(folder);
    PutEntries(image, layout.ClusterOffset(2), root);
  }
  // Deleted file `n`: its 8.3 entry and, at its cluster, 100 bytes that tell it from the others.
  std::vector<uint8_t> File(uint32_t n) {
    char name[12];
    std::snprintf(name, sizeof name, "_F%05u TXT", n);
    std::vector<uint8_t> e = FatEntry(name, 0x20, 1000 + n, 100);
    e[0] = 0xE5;
    image.Put(layout.ClusterOffset(1000 + n), Content(n).data(), 100);
    return e;
  }
  static std::vector<uint8_t> Content(uint32_t n) {
    std::vector<uint8_t> bytes(100);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(n * 31 + i);
    return bytes;
  }
  // Files first .. first + count - 1 at entry `at` of cluster `cluster`.
  void PutFiles(uint32_t cluster, size_t at, uint32_t first, size_t count) {
    std::vector<std::vector<uint8_t>> entries;
    for (uint32_t n = first; n < first + count; ++n) entries.push_back(File(n));
    PutEntries(image, layout.ClusterOffset(cluster) + at * 32, entries);
  }
  // The folder's first cluster: "." and "..", then files 0 .. 125 up to its end.
  void PutFullFirstCluster() {
    PutEntries(image, layout.ClusterOffset(kFolder),
               {FatEntry(".          ", 0x10, kFolder, 0), FatEntry("..         ", 0x10, 0, 0)});
    PutFiles(kFolder, 2, 0, kPerCluster - 2);
  }
  std::vector<NSDeletedFileModel> InFolder(const RecordingDelegate& delegate) const {
    std::vector<NSDeletedFileModel> found;
    for (const NSDeletedFileModel& r : delegate.records)
      if (r.Path == "/V/Old Projects/") found.push_back(r);
    return found;
  }
};

TEST(Fat32DeletedFolderTest, EntriesGoOnInTheFreeClustersThatFollowItsFirst) {
  DeletedFolderImage fat;
  fat.PutFullFirstCluster();
  fat.PutFiles(11, 0, 126, DeletedFolderImage::kPerCluster);
  fat.PutFiles(12, 0, 254, 5);  // then the end of the folder
  // Cluster 13 is free and looks like a folder's too, but the folder ended before it.
  fat.PutFiles(13, 0, 900, 3);
  const std::string bsd = fat.image.Save();
  RecordingDelegate delegate;
  ASSERT_TRUE(ScanFinishes(bsd, delegate));
  const std::vector<NSDeletedFileModel> found = fat.InFolder(delegate);
  ASSERT_EQ(found.size(), 259u);
  NSRecoverFileFAT32 writer;
  for (uint32_t n = 0; n < found.size(); ++n) {
    char name[12];
    std::snprintf(name, sizeof name, "_%05u.TXT", n);
    EXPECT_EQ(found[n].FileName, std::string("_F") + (name + 1)) << n;
    EXPECT_TRUE(found[n].DeleteMark);
    EXPECT_EQ(writer.GetData(found[n], bsd, kRoot, 0, 0), DeletedFolderImage::Content(n)) << n;
  }
}

// What follows the deleted folder's full first cluster at cluster 11.
struct FollowingCase {
  const char* name;
  uint32_t fat;     // its FAT entry
  bool dots;        // it begins with "." and ".." entries (another folder's first cluster)
  bool random;      // random bytes instead of entries
  bool endsBefore;  // the folder's first cluster ends with a 0x00 entry before its last
  size_t added;     // files the folder gains from it
};

class Fat32DeletedFolderFollowingTest : public ::testing::TestWithParam<FollowingCase> {};

TEST_P(Fat32DeletedFolderFollowingTest, TheFolderTakesOnlyItsOwnEntries) {
  const FollowingCase& c = GetParam();
  DeletedFolderImage fat;
  fat.PutFullFirstCluster();
  if (c.endsBefore) PutEntries(fat.image, fat.layout.ClusterOffset(10) + 127 * 32, {std::vector<uint8_t>(32, 0)});
  fat.layout.SetFat(fat.image, 11, c.fat);
  if (c.random) {
    std::mt19937 random(44);
    std::vector<uint8_t> bytes(4096);
    for (uint8_t& b : bytes) b = uint8_t(random());
    fat.image.Put(fat.layout.ClusterOffset(11), bytes.data(), bytes.size());
  } else if (c.dots) {
    PutEntries(fat.image, fat.layout.ClusterOffset(11),
               {FatEntry(".          ", 0x10, 11, 0), FatEntry("..         ", 0x10, 0, 0)});
    fat.PutFiles(11, 2, 500, 3);
  } else {
    fat.PutFiles(11, 0, 500, 3);
  }
  RecordingDelegate delegate;
  ASSERT_TRUE(ScanFinishes(fat.image.Save(), delegate));
  EXPECT_EQ(fat.InFolder(delegate).size(), (c.endsBefore ? 125u : 126u) + c.added);
}

INSTANTIATE_TEST_SUITE_P(Clusters, Fat32DeletedFolderFollowingTest,
                         ::testing::Values(FollowingCase{"free_entries", 0, false, false, false, 3},
                                           FollowingCase{"in_use_by_a_live_file", 0x0FFFFFFF, false, false, false, 0},
                                           FollowingCase{"in_use_by_a_live_folder", 0x0FFFFFFF, true, false, false, 0},
                                           FollowingCase{"another_folders_first", 0, true, false, false, 0},
                                           FollowingCase{"random_bytes", 0, false, true, false, 0},
                                           FollowingCase{"after_the_folders_end", 0, false, false, true, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// FAT16 root region: names that fit 8.3 come back without a dot their entry does not hold,
// and the least name length still counts a blank extension as the dot it used to leave.
TEST(Fat16WalkTest, ShortNamesWithoutExtensionHaveNoTrailingDot) {
  SyntheticVolume image(64 << 20);
  WriteFat16Boot(image);
  std::vector<uint8_t> deleted = FatEntry("_EWUSERS   ", 0x20, 30, 700);
  deleted[0] = 0xE5;
  std::vector<uint8_t> lower = FatEntry("README     ", 0x20, 40, 61);
  lower[12] = 0x08;
  PutEntries(image, 205312,
             {deleted, lower, FatEntry("AB         ", 0x20, 50, 10), FatEntry("A          ", 0x20, 51, 10),
              FatEntry("A       B  ", 0x20, 52, 10)});
  RecordingDelegate delegate;
  ScanFAT16 scanner;
  scanner.delegate = &delegate;
  scanner.scan(image.Save(), kRoot, kRoot);
  ASSERT_EQ(delegate.completions, 1);
  std::vector<std::string> names;
  for (const NSDeletedFileModel& r : delegate.records) names.push_back(r.FileName);
  EXPECT_EQ(names, (std::vector<std::string>{"_EWUSERS", "readme", "AB", "A.B"}));
}

TEST(Fat32FormattedSweepTest, LongNamesAreJoinedAcrossTheClustersOfTheirFolder) {
  Fat32Layout layout;
  SyntheticVolume image(layout.ImageBytes());
  layout.WriteBoot(image);  // the new FAT knows none of the old folders
  const std::vector<uint8_t> split = FatEntry("CONFIG~1TXT", 0x20, 40, 100);
  const std::vector<uint8_t> before = FatEntry("SETTIN~1TXT", 0x20, 41, 200);
  const std::vector<uint8_t> broken = FatEntry("BROKEN~1TXT", 0x20, 42, 300);
  std::vector<uint8_t> lower = FatEntry("BACKUP92RAW", 0x20, 43, 400);
  lower[12] = 0x18;  // base and extension stored in lower case
  const auto splitParts = LongParts(u"configuration settings 2024.txt", split);  // three parts
  const auto beforeParts = LongParts(u"settings before the edge.txt", before);
  const auto brokenParts = LongParts(u"a broken long name of a file.txt", broken);
  auto filler = [](size_t count) {
    std::vector<std::vector<uint8_t>> entries(count, std::vector<uint8_t>(32, 0));
    for (auto& e : entries) e[0] = 'X';  // attribute 0: stepped over
    return entries;
  };
  const std::vector<uint8_t> other = FatEntry("UNRELA~1TXT", 0x20, 44, 500);
  const auto otherParts = LongParts(u"unrelated name in the neighbour.txt", other);
  // Each cluster below ends with the first parts of a run: what `tail` names.
  auto endingWith = [&](std::vector<std::vector<uint8_t>> head, const std::vector<std::vector<uint8_t>>& tail) {
    for (auto& e : filler(128 - head.size() - tail.size())) head.push_back(e);
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
  };
  // Old folder A: clusters 10 and 20; its name's first two parts end cluster 10.
  PutEntries(image, layout.ClusterOffset(10),
             endingWith({FatEntry(".          ", 0x10, 10, 0), FatEntry("..         ", 0x10, 0, 0)},
                        {splitParts[0], splitParts[1]}));
  // Old folder B: clusters 11 and 21; a whole run ends cluster 11, its short entry opens 21.
  PutEntries(image, layout.ClusterOffset(11), endingWith({}, beforeParts));
  // Cluster 19, the disk neighbour of cluster 20, ends inside another folder's run.
  PutEntries(image, layout.ClusterOffset(19), endingWith({}, {otherParts[0], otherParts[1]}));
  PutEntries(image, layout.ClusterOffset(20), {splitParts[2], split, brokenParts[2], broken, lower});
  PutEntries(image, layout.ClusterOffset(21), {before});
  RecordingDelegate delegate;
  ScanFAT32 scanner;
  scanner.delegate = &delegate;
  scanner.formattedScan(image.Save(), kRoot);
  ASSERT_EQ(delegate.completions, 1);
  std::vector<std::string> names;
  for (const NSDeletedFileModel& r : delegate.records) names.push_back(r.FileName);
  // A run whose first parts are nowhere falls back to the short name rather than borrowing
  // the neighbour's parts.
  EXPECT_EQ(names, (std::vector<std::string>{"configuration settings 2024.txt", "BROKEN~1.TXT", "backup92.raw",
                                             "settings before the edge.txt"}));
}

// exFAT: root at cluster 4 (512-byte clusters, so sets cross cluster boundaries).
struct ExFatImage {
  static constexpr uint64_t kHeap = 32768 * 512;
  SyntheticVolume image{40 << 20};
  ExFatImage() {
    WriteExFatBoot(image, 0);
    SetFat(4, 5);
    SetFat(5, 0xFFFFFFFF);
  }
  void SetFat(uint32_t c, uint32_t v) { image.Put32(2048 * 512 + 4ull * c, v); }
  static uint64_t Cluster(uint32_t c) { return kHeap + uint64_t(c - 2) * 512; }
  // A file set: primary, stream, name entries.
  static std::vector<uint8_t> FileSet(const std::u16string& name, uint32_t first, uint64_t size, bool deleted) {
    const unsigned names = unsigned((name.size() + 14) / 15);
    std::vector<uint8_t> set((2 + names) * 32, 0);
    set[0] = deleted ? 0x05 : 0x85;
    set[1] = uint8_t(1 + names);
    set[4] = 0x20;
    const uint32_t stamp = (0x5A21u << 16) | 0x6C5D;
    for (int k = 0; k < 4; ++k) set[12 + k] = uint8_t(stamp >> (8 * k));
    set[32] = deleted ? 0x40 : 0xC0;
    set[33] = 3;
    for (int k = 0; k < 8; ++k) set[40 + k] = uint8_t(size >> (8 * k));
    for (int k = 0; k < 4; ++k) set[52 + k] = uint8_t(first >> (8 * k));
    for (size_t i = 0; i < name.size(); ++i) {
      uint8_t* e = set.data() + (2 + i / 15) * 32;
      e[0] = deleted ? 0x41 : 0xC1;
      e[2 + 2 * (i % 15)] = uint8_t(name[i]);
      e[3 + 2 * (i % 15)] = uint8_t(name[i] >> 8);
    }
    return set;
  }
};

TEST(ExFatWalkTest, SetOverAClusterBoundaryIsReportedOnce) {
  ExFatImage fat;
  std::vector<uint8_t> root(3 * 32, 0);
  root[0] = 0x83;
  root[32] = 0x81;
  root[64] = 0x82;
  fat.image.Put(ExFatImage::Cluster(4), root.data(), root.size());
  // Three entries into the cluster's 16; a 4-entry set at entries 13-16 runs into cluster 5.
  std::vector<uint8_t> first = ExFatImage::FileSet(u"first file name 30 characters!", 100, 1000, false);
  fat.image.Put(ExFatImage::Cluster(4) + 3 * 32, first.data(), first.size());
  const uint64_t filler = 3 * 32 + first.size();
  std::vector<uint8_t> unused(13 * 32 - filler, 0);
  for (size_t i = 0; i < unused.size(); i += 32) unused[i] = 0x20;  // deleted, benign
  fat.image.Put(ExFatImage::Cluster(4) + filler, unused.data(), unused.size());
  std::vector<uint8_t> crossing = ExFatImage::FileSet(u"deleted \U0001F389 over boundary", 200, 2000, true);
  fat.image.Put(ExFatImage::Cluster(4) + 13 * 32, crossing.data(), crossing.size());
  const std::string bsd = fat.image.Save();

  RecordingDelegate delegate;
  ScanExFAT scanner;
  scanner.delegate = &delegate;
  scanner.scan(bsd, kRoot, kRoot);
  ASSERT_EQ(delegate.completions, 1);
  ASSERT_EQ(delegate.records.size(), 2u);
  EXPECT_EQ(delegate.records[0].FileName, "first file name 30 characters!");
  EXPECT_EQ(delegate.records[1].FileName, "deleted \U0001F389 over boundary");
  EXPECT_TRUE(delegate.records[1].DeleteMark);
  EXPECT_EQ(delegate.records[1].FileSize, 2000u);
  EXPECT_EQ(delegate.records[1].StartCluster, 200u);
  EXPECT_EQ(delegate.records[1].WriteTime, "2025-01-01 13:34:00");
}

TEST(ExFatWalkTest, ALiveFolderIsListedUnderItsOwnPathAfterADeletedFolderLedIntoIt) {
  ExFatImage fat;
  std::vector<uint8_t> root(3 * 32, 0);
  root[0] = 0x83;
  root[32] = 0x81;
  root[64] = 0x82;
  fat.image.Put(ExFatImage::Cluster(4), root.data(), root.size());
  auto folder = [](const std::u16string& name, bool deleted) {
    std::vector<uint8_t> set = ExFatImage::FileSet(name, 20, 512, deleted);
    set[4] = 0x10;
    return set;
  };
  std::vector<uint8_t> sets = folder(u"old", true);
  const std::vector<uint8_t> live = folder(u"live", false);
  sets.insert(sets.end(), live.begin(), live.end());
  fat.image.Put(ExFatImage::Cluster(4) + 3 * 32, sets.data(), sets.size());
  const std::vector<uint8_t> file = ExFatImage::FileSet(u"file.txt", 30, 100, false);
  fat.image.Put(ExFatImage::Cluster(20), file.data(), file.size());
  const std::string bsd = fat.image.Save();

  RecordingDelegate delegate;
  ScanExFAT scanner;
  scanner.delegate = &delegate;
  scanner.scan(bsd, kRoot, kRoot);
  ASSERT_EQ(delegate.completions, 1);
  EXPECT_NE(delegate.Find("/V/live/", "file.txt"), nullptr);
}

TEST(ExFatWalkTest, AFolderPointingBackAtAnAncestorEndsTheWalk) {
  // 300 nested folders of one cluster each (level n at cluster 100 + n); the last one holds a
  // file and a folder entry leading back to level 5.
  constexpr uint32_t kLevels = 300;
  ExFatImage fat;
  std::vector<uint8_t> root(3 * 32, 0);
  root[0] = 0x83;
  root[32] = 0x81;
  root[64] = 0x82;
  auto folder = [](const std::u16string& name, uint32_t cluster) {
    std::vector<uint8_t> set = ExFatImage::FileSet(name, cluster, 512, false);
    set[4] = 0x10;
    return set;
  };
  std::vector<uint8_t> first = folder(u"level 1", 101);
  root.insert(root.end(), first.begin(), first.end());
  fat.image.Put(ExFatImage::Cluster(4), root.data(), root.size());
  std::string path = kRoot;
  for (uint32_t level = 1; level <= kLevels; ++level) {
    fat.SetFat(100 + level, 0xFFFFFFFF);
    path += "level " + std::to_string(level) + "/";
    const std::string next = "level " + std::to_string(level + 1);
    std::vector<uint8_t> sets =
        level < kLevels ? folder(std::u16string(next.begin(), next.end()), 101 + level) : folder(u"back", 105);
    if (level == kLevels) {
      const std::vector<uint8_t> file = ExFatImage::FileSet(u"bottom.txt", 3000, 100, false);
      sets.insert(sets.end(), file.begin(), file.end());
    }
    fat.image.Put(ExFatImage::Cluster(100 + level), sets.data(), sets.size());
  }
  const std::string bsd = fat.image.Save();

  RecordingDelegate delegate;
  ScanExFAT scanner;
  scanner.delegate = &delegate;
  auto done = std::async(std::launch::async, [&] { scanner.scan(bsd, kRoot, kRoot); });
  const bool finished = done.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  if (!finished) scanner.setIsStop(true);
  ASSERT_TRUE(finished);
  ASSERT_EQ(delegate.completions, 1);
  ASSERT_EQ(delegate.records.size(), 1u);
  EXPECT_EQ(delegate.records[0].Path, path);
  EXPECT_EQ(delegate.records[0].FileName, "bottom.txt");
}

TEST(ExFatWalkTest, SetsOverWindowBoundariesAreSeenOnceWhateverTheWindow) {
  ExFatImage fat;
  fat.SetFat(5, 6);
  fat.SetFat(6, 7);
  fat.SetFat(7, 0xFFFFFFFF);
  // Four clusters of 16 entries; sets of 3 entries from entry 0 on cross every boundary.
  std::vector<uint8_t> stream;
  for (int i = 0; i < 21; ++i) {
    const std::vector<uint8_t> set =
        ExFatImage::FileSet(u"file " + std::u16string(1, char16_t(u'A' + i)), 100, 10, false);
    stream.insert(stream.end(), set.begin(), set.end());
  }
  fat.image.Put(ExFatImage::Cluster(4), stream.data(), stream.size());
  CExFATVolume volume(fat.image.Save(), U"/V/");
  ASSERT_TRUE(volume.m_bOpened);
  std::vector<uint32_t> chain;
  ASSERT_TRUE(volume.GetFileClusterList(4, chain, 0));
  for (size_t window : {512u, 1024u, 1536u, 1u << 20}) {
    std::u32string names;
    ExFatSetWalk walk;
    walk.windowBytes = window;
    ForEachExFatEntrySet(volume.Heap(), ClusterSequence::Of(chain), walk, [&](const ExFatEntrySet& set) {
      const std::u32string name = CExFATVolume::GetFileName(set.entries, set.secondaryCount);
      if (!name.empty()) names += name.back();
      return true;
    });
    EXPECT_EQ(names, U"ABCDEFGHIJKLMNOPQRSTU") << "window " << window;
  }
}

}  // namespace
