// Found-file records, the three result trees and the type-group tables.
#include "NSFileData.h"
#include "NSResultTrees.h"
#include "NSScanDataManager.h"
#include "NSStringMyExtensions.h"
#include "RecordFolderPath.h"
#include "ResultTreeNodes.h"
#include "XPCTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {

// The write time goes in as plain text and is parsed only when NSFileData is created from the
// record, so a test can hand in text that is no valid time. Size defaults to 0 for tests that look
// at names, paths or times alone.
std::shared_ptr<const NSDeletedFileModel> Deleted(std::string name, std::string path, std::string time,
                                                  uint64_t size = 0) {
  auto record = std::make_shared<NSDeletedFileModel>();
  record->FileName = std::move(name);
  record->Path = std::move(path);
  record->WriteTime = std::move(time);
  record->FileSize = size;
  return record;
}

// File times are converted through the process's local zone, so expected days and instants hold
// only with the zone pinned. Berlin has summer time, which the midnight and clock-change cases
// rely on. tzset makes the C library take up the changed variable, both when it is set and when it
// is removed.
class LocalZone : public testing::Test {
 protected:
  void SetUp() override {
    ::setenv("TZ", "Europe/Berlin", 1);
    ::tzset();
  }
  void TearDown() override {
    ::unsetenv("TZ");
    ::tzset();
  }
};

// ---- record to found file

TEST_F(LocalZone, DeletedRecordGivesLocalTimeNamePathAndMode) {
  auto file = NSFileData::CreateDelete(Deleted("a.JPG", "/DCIM/100", "2024-03-04 05:06:07", 4096));
  struct tm parts{};
  // struct tm counts years from 1900 and months from 0, so 124 is 2024 and 2 is March; the day of
  // the month counts from 1.
  parts.tm_year = 124, parts.tm_mon = 2, parts.tm_mday = 4, parts.tm_hour = 5, parts.tm_min = 6, parts.tm_sec = 7;
  // -1 lets mktime work out whether summer time holds. On 4 March Berlin is one hour ahead of UTC,
  // so the expected instant is 04:06:07 UTC.
  parts.tm_isdst = -1;
  // FileTime is in milliseconds since the epoch, while mktime returns seconds.
  EXPECT_EQ(file->FileTime(), static_cast<double>(mktime(&parts)) * 1000.0);
  EXPECT_EQ(file->FileName(), "a.JPG");
  EXPECT_EQ(file->FilePath(), "/DCIM/100");
  EXPECT_EQ(file->ScanMode(), FileScanModeDeleted);
  EXPECT_EQ(file->FileSize(), 4096u);
  EXPECT_EQ(NSFileData::CreateForm(Deleted("a", "/", ""))->ScanMode(), FileScanModeFormatted);
}

TEST_F(LocalZone, UnreadableWriteTimeGivesTheConversionTime) {
  // Each text fails in its own way: empty, no time of day, month 13, a day February lacks even in
  // the leap year 2024, a trailing character, letters for the year. The fifth day-and-month pair
  // matters because mktime alone would accept 30 February and roll it over to 1 March.
  for (const char* text : {"", "2024-03-04", "2024-13-01 00:00:00", "2024-02-30 10:00:00", "2024-03-04 05:06:07x",
                           "year-03-04 05:06:07"}) {
    // The clock is read before and after the conversion, so the fallback time can be checked
    // between two bounds without a fixed clock.
    double before = NSFileData::TimeIntervalStamp();
    auto file = NSFileData::CreateDelete(Deleted("a", "/", text));
    EXPECT_GE(file->FileTime(), before) << text;
    EXPECT_LE(file->FileTime(), NSFileData::TimeIntervalStamp()) << text;
  }
}

TEST(NSFileData, CarvedRecordHasModeSixPathAndItsSize) {
  auto record = std::make_shared<NSDeepScanFileModel>();
  record->FileSize = 12345;
  auto file = NSFileData::CreateDeep(record, "/所有路径/jpg");
  EXPECT_EQ(file->ScanMode(), FileScanModeDeep);
  EXPECT_EQ(file->FilePath(), "/所有路径/jpg");
  // A carved record brings no name; the optional stays unset until the intake numbers the file, as
  // the DeepIntake test shows.
  EXPECT_FALSE(file->FileName());
  EXPECT_EQ(file->FileSize(), 12345u);
  EXPECT_NE(NSFileData::CreateDeep(record, "/x"), file);  // nothing merges records
}

TEST(NSFileData, DeepScanSizesReadBackUnchanged) {
  NSDeepScanFileModel record;
  NSDeepScanBlockSizes sizes = NSScanDataManager::DeepScanBlockSizes(4096);
  record.ReadBlockSize = static_cast<uint64_t>(sizes.ReadBlockSize);
  record.ScanBlockSize = static_cast<int32_t>(sizes.ScanBlockSize);
  // The sizes pass through the record's JSON form and back. With 4096-byte blocks the 8 MiB window
  // is exactly 2048 blocks, so no rounding hides a changed value.
  NSDeepScanFileModel back = NSDeepScanFileModel::JsonToObj(record.JsonData());
  EXPECT_EQ(back.ReadBlockSize, 8u * 1024 * 1024);
  EXPECT_EQ(back.ScanBlockSize, 4096);
}

TEST(DeepScanBlockSizes, WindowIsTheLargestMultipleNotAbove8MiB) {
  struct Case {
    int64_t block, read, scan;
  };
  // For 3000 the window holds 2796 whole blocks, 2796 * 3000 = 8388000, since one more would pass
  // 8388608. Zero and negative block sizes count as 512. A block larger than 8 MiB is still read
  // whole, so the window then grows to that one block, 16777216 bytes.
  for (Case c : {Case{512, 8388608, 512}, Case{4096, 8388608, 4096}, Case{3000, 8388000, 3000},
                 Case{0, 8388608, 512}, Case{-7, 8388608, 512}, Case{16777216, 16777216, 16777216}}) {
    NSDeepScanBlockSizes sizes = NSScanDataManager::DeepScanBlockSizes(c.block);
    EXPECT_EQ(sizes.ReadBlockSize, c.read) << c.block;
    EXPECT_EQ(sizes.ScanBlockSize, c.scan) << c.block;
  }
}

// ---- tree filing

class TreeFiling : public LocalZone {
 protected:
  // Files one deleted-file record into all three trees and returns the same object the trees hold,
  // so a test can compare pointers and read the nodes it was linked to.
  NSFileDataPtr File(std::string name, std::string path, std::string time, uint64_t size) {
    auto file = NSFileData::CreateDelete(Deleted(std::move(name), std::move(path), std::move(time), size));
    trees.File(file, fallback);
    return file;
  }
  NSResultTrees trees;
  // Passed with each filing as the path for a record whose own path is empty. It is a member so
  // that a test can change it between two filings.
  std::string fallback;
};

TEST_F(TreeFiling, TypeTreeOrdersCategoriesAndLowersExtensions) {
  auto zip = File("b.zip", "/", "2024-01-01 00:00:00", 1);
  auto jpg = File("a.JPG", "/", "2024-01-01 00:00:00", 100);
  auto bare = File("noext", "/", "2024-01-01 00:00:00", 1);
  auto dot = File("dot.", "/", "2024-01-01 00:00:00", 1);
  auto odd = File("x.qqq", "/", "2024-01-01 00:00:00", 1);
  auto mp4 = File("m.mp4", "/", "2024-01-01 00:00:00", 1);
  auto roots = trees.TypeList();
  ASSERT_EQ(roots.size(), 1u);
  EXPECT_EQ(roots[0]->Type(), "所有类型");
  std::vector<std::string> categories;
  for (auto& node : roots[0]->NextNodeList()) categories.push_back(static_cast<NSFileTypeNode&>(*node).Type());
  // The zip was filed first and the video last, so this order is the fixed one of the categories
  // and not that of arrival. Categories without a file, such as documents here, get no node.
  EXPECT_EQ(categories, (std::vector<std::string>{"图片", "视频", "压缩包", "其他"}));
  EXPECT_EQ(jpg->TypeNode()->Type(), "jpg");
  EXPECT_EQ(jpg->TypeNode()->IconName(), "jpg");
  // A name without a dot and a name ending in one both have no extension and share the type
  // "unknown", while an unfamiliar extension such as qqq keeps a node of its own. All three lie
  // under the last category.
  EXPECT_EQ(bare->TypeNode()->Type(), "unknown");
  EXPECT_EQ(dot->TypeNode()->Type(), "unknown");
  EXPECT_EQ(odd->TypeNode()->Type(), "qqq");
  auto other = std::static_pointer_cast<NSFileTypeNode>(roots[0]->NextNodeList()[3]);
  EXPECT_EQ(other->IconName(), "List_Tree_OtheType");
  EXPECT_EQ(other->ScanFileListNum(), 3u);
  // The JPEG's 100 bytes plus five files of 1 byte each.
  EXPECT_EQ(roots[0]->NodeFileSize(), 105);
  (void)zip, (void)mp4;
}

TEST_F(TreeFiling, EveryNodeListsAndTotalsItsSubtree) {
  auto a = File("a.jpg", "/Photos/2024/trip", "2024-03-04 10:00:00", 100);
  auto b = File("b.jpg", "/Photos/2024", "2024-03-05 10:00:00", 250);
  auto c = File("c.doc", "/Docs", "2023-12-31 23:00:00", 7);
  // Type tree.
  EXPECT_EQ(a->TypeNode(), b->TypeNode());
  // Both JPEGs share one node: 100 + 250 = 350. The root adds the 7 bytes of the document and
  // reaches 357.
  EXPECT_EQ(a->TypeNode()->NodeFileSize(), 350);
  EXPECT_EQ(trees.TypeList()[0]->NodeFileSize(), 357);
  // Time tree: years and days in order of arrival.
  auto time = trees.TimeList();
  ASSERT_EQ(time.size(), 1u);
  EXPECT_EQ(time[0]->Time(), "所有时间");
  auto years = time[0]->NextNodeList();
  ASSERT_EQ(years.size(), 2u);
  EXPECT_EQ(static_cast<NSFileTimeNode&>(*years[0]).Time(), "2024");
  EXPECT_EQ(static_cast<NSFileTimeNode&>(*years[1]).Time(), "2023");
  EXPECT_EQ(years[0]->NodeFileSize(), 350);
  // A day node holds just month and day; the year is the text of its parent, so equal days of
  // different years are told apart by their parents.
  EXPECT_EQ(a->TimeNode()->Time(), "03-04");
  EXPECT_EQ(c->TimeNode()->Time(), "12-31");
  // Path tree: roots per first component, deepest node linked.
  auto paths = trees.PathList();
  // Unlike the type and time trees, the path tree has no common root: each distinct first folder
  // is a root of its own, shown with the disk icon, and the folders below it get the folder icon.
  ASSERT_EQ(paths.size(), 2u);
  EXPECT_EQ(paths[0]->Path(), "Photos");
  EXPECT_EQ(paths[0]->IconName(), "List_Tree_Disk");
  EXPECT_EQ(paths[0]->ScanFileListNum(), 2u);
  EXPECT_EQ(paths[0]->NodeFileSize(), 350);
  EXPECT_EQ(a->PathNode()->Path(), "trip");
  EXPECT_EQ(a->PathNode()->IconName(), "List_Tree_Folder");
  EXPECT_EQ(b->PathNode()->Path(), "2024");
  // b lies in this folder itself and a one level further down in trip; the count covers both.
  EXPECT_EQ(b->PathNode()->ScanFileListNum(), 2u);
  // With a path of one component the root is also the deepest node, so the file links straight to
  // it.
  EXPECT_EQ(c->PathNode(), paths[1].get());
  EXPECT_EQ(trees.AllScanFileList(), (NSFileList{a, b, c}));
  EXPECT_EQ(trees.AllFileNum(), 3);
}

TEST_F(TreeFiling, FileWithoutPathStaysOutOfThePathTree) {
  auto slash = File("a.txt", "/", "2024-01-01 00:00:00", 1);
  auto empty = File("b.txt", "", "2024-01-01 00:00:00", 1);
  // Neither "/" nor an empty path yields a folder name, and the fallback is still empty, so there
  // is nothing to build a node from. The files still enter the full list and the type tree.
  EXPECT_TRUE(trees.PathList().empty());
  EXPECT_EQ(slash->PathNode(), nullptr);
  EXPECT_EQ(empty->PathNode(), nullptr);
  EXPECT_NE(slash->TypeNode(), nullptr);
  EXPECT_EQ(trees.AllScanFileList().size(), 2u);
  fallback = "/media/stick";
  auto later = File("c.txt", "", "2024-01-01 00:00:00", 1);
  // The fallback becomes the file's own path as well as deciding its node, so the path a user sees
  // and the place in the tree agree.
  EXPECT_EQ(later->FilePath(), "/media/stick");
  EXPECT_EQ(later->PathNode()->Path(), "stick");
}

// NTFS records separate folders with "\", FAT16 records hold empty components: one folder per
// name in the tree either way, and the same folder whatever separator a record used.
TEST_F(TreeFiling, BackslashesAndDoubledSlashesSeparateFolders) {
  auto ntfs = File("a.doc", "/media/vol/Backup\\Level 2\\Level 3\\", "2024-01-01 00:00:00", 1);
  auto fat16 = File("b.doc", "/media//vol/Backup/Level 2/", "2024-01-01 00:00:00", 1);
  auto roots = trees.PathList();
  ASSERT_EQ(roots.size(), 1u);
  EXPECT_EQ(roots[0]->Path(), "media");
  std::vector<std::string> chain;
  // Follows the first child down to the leaf. The raw pointer stays valid after the child list
  // goes out of scope because the tree itself keeps its nodes alive.
  for (NSTreeListNode* node = roots[0].get(); node != nullptr;) {
    chain.push_back(static_cast<NSFilePathNode&>(*node).Path());
    auto children = node->NextNodeList();
    node = children.empty() ? nullptr : children[0].get();
  }
  EXPECT_EQ(chain, (std::vector<std::string>{"media", "vol", "Backup", "Level 2", "Level 3"}));
  EXPECT_EQ(ntfs->PathNode()->Path(), "Level 3");
  EXPECT_EQ(fat16->PathNode()->Path(), "Level 2");
  // The count of 2 proves the folder is shared: the backslash record lies one level deeper, in
  // Level 3, and is counted here together with the slash record.
  EXPECT_EQ(fat16->PathNode()->ScanFileListNum(), 2u);
}

// Nodes keep only the files filed down to them: the files at or below a node are gathered from
// its subtree. Files of sibling folders, of a folder 300 levels down and of the folders on the way
// there, filed in turns, appear at every node of every tree in filing order, with their count and
// byte total.
TEST_F(TreeFiling, EveryNodeListsTheFilesBelowItInFilingOrder) {
  std::string deep = "/top";
  for (int level = 0; level < 300; ++level) deep += "/d" + std::to_string(level);
  // The last entry cuts the deep path inside a name: "/top" takes 4 characters, d0 to d9 take 30,
  // d10 takes 4, and the remaining 2 are "/d". So it names a folder "d" beside d11, a branch part
  // of the way down. File i goes to folder i % 6, so each folder gets ten files and neighbours in
  // filing order lie in different folders.
  const std::string folders[] = {deep, "/top/a", deep + "/b", "/top", "/other/c", deep.substr(0, 40)};
  const char* times[] = {"2024-01-01 10:00:00", "2023-06-30 10:00:00", "2024-01-02 10:00:00"};
  NSFileList filed;
  for (int i = 0; i < 60; ++i)
    filed.push_back(File("f" + std::to_string(i) + (i % 4 == 0 ? ".txt" : ".jpg"), folders[i % 6], times[i % 3],
                         static_cast<uint64_t>(i)));

  const auto nodes = AllNodes(trees);
  // Guards against a walk that misses the deep chain: the 300 levels and top alone make 301 nodes.
  ASSERT_GT(nodes.size(), 300u);

  for (const auto& node : nodes) {
    // The expectation is built the other way round from the listing: from each file's deepest node
    // in this tree up through the parents, keeping the file if this node is met. Going through the
    // files in filing order gives the expected order too.
    NSFileList expected;
    int64_t bytes = 0;
    for (const NSFileDataPtr& file : filed)
      for (const NSTreeListNode* at = file->DeepestNode(node->TreeIndex()); at; at = at->Parent())
        if (at == node.get()) {
          expected.push_back(file);
          bytes += static_cast<int64_t>(file->FileSize());
          break;
        }
    EXPECT_EQ(node->CopyScanFileList(), expected);
    node->ReadScanFileList([&](const NSFileList& files) { EXPECT_EQ(files, expected); });
    EXPECT_EQ(node->ScanFileListNum(), expected.size());
    EXPECT_EQ(node->NodeFileSize(), bytes);
  }
}

// Filing into one tree at a time: the three in turn file a file once, as File does; a tree that
// holds the last file already gets it as a new entry of the full list, and a root holding fewer
// files than the full list lists only its own.
TEST_F(TreeFiling, OneTreeAtATimeFilesEachEntryOncePerTree) {
  auto first = File("a.jpg", "/A", "2024-01-01 00:00:00", 1);
  auto second = NSFileData::CreateDelete(Deleted("b.jpg", "/A", "2024-01-02 00:00:00", 2));
  trees.AddTypeList(second);
  trees.AddTimeList(second);
  // The type call has put the file at the end of the full list; the time and path calls find it
  // there, not yet in their trees, and take up that same entry. The list therefore has two entries
  // and not four.
  trees.AddPathList(second, "");
  EXPECT_EQ(trees.AllScanFileList(), (NSFileList{first, second}));
  for (const auto& root : AllNodes(trees)) {
    if (root->Parent()) continue;
    EXPECT_EQ(root->CopyScanFileList(), (NSFileList{first, second}));
  }
  // The type tree already holds the last entry, so the same pointer becomes a third entry. The
  // time tree was not told of it and stays at two, which is why its root cannot simply hand out
  // the full list.
  trees.AddTypeList(second);
  EXPECT_EQ(trees.AllScanFileList(), (NSFileList{first, second, second}));
  EXPECT_EQ(trees.TypeList()[0]->CopyScanFileList(), (NSFileList{first, second, second}));
  EXPECT_EQ(trees.TimeList()[0]->CopyScanFileList(), (NSFileList{first, second}));
  EXPECT_EQ(trees.TimeList()[0]->ScanFileListNum(), 2u);
  trees.TimeList()[0]->ReadScanFileList([&](const NSFileList& files) {
    EXPECT_EQ(files, (NSFileList{first, second}));
  });
}

TEST(RecordFolderPath, ComponentsAndShownText) {
  const struct {
    const char* path;
    std::vector<std::string_view> components;
    const char* shown;
  } cases[] = {
      {"/DCIM/100/", {"DCIM", "100"}, "/DCIM/100/"},
      {"Backup\\Level 2\\Level 3", {"Backup", "Level 2", "Level 3"}, "Backup/Level 2/Level 3"},
      {"/mnt/c/LostDir1\\Archive\\", {"mnt", "c", "LostDir1", "Archive"}, "/mnt/c/LostDir1/Archive/"},
      {"//FAT16//DIR//", {"FAT16", "DIR"}, "/FAT16/DIR/"},
      {"/", {}, "/"},
      {"\\\\", {}, "/"},
      {"", {}, ""},
  };
  // Components drops every empty part, while the shown text turns backslashes into slashes and
  // shrinks a run of separators to one, keeping a leading or trailing one. So "//FAT16//DIR//"
  // shows as "/FAT16/DIR/", and an empty path stays empty and does not become "/".
  for (const auto& c : cases) {
    EXPECT_EQ(record_folder_path::Components(c.path), c.components) << c.path;
    EXPECT_EQ(record_folder_path::DisplayText(c.path), c.shown) << c.path;
  }
}

TEST_F(TreeFiling, NamelessFileStaysAtTheTypeRoot) {
  auto nameless = File("", "/a", "2024-01-01 00:00:00", 3);
  // An empty name differs from a name without an extension: it gets no type node at all, not
  // "unknown", yet the type root still counts the file.
  EXPECT_EQ(nameless->TypeNode(), nullptr);
  EXPECT_EQ(trees.TypeList()[0]->ScanFileListNum(), 1u);
  EXPECT_TRUE(trees.TypeList()[0]->NextNodeList().empty());
}

TEST_F(TreeFiling, NotificationsRunDeepestFirstAfterTheLockIsReleased) {
  auto seed = File("seed.png", "/A/B", "2024-01-01 00:00:00", 1);
  std::vector<std::string> order;
  auto watch = [&](const std::shared_ptr<NSTreeListNode>& node, std::string name) {
    // The handler is stored in the node, so it captures a raw pointer; a shared pointer would make
    // the node own itself and keep it alive for good. It also refers to the local list, so no file
    // may be filed after the test body ends.
    node->setHandlerAddNewFile([&order, name, node = node.get()](const NSFileDataPtr&) {
      node->CopyScanFileList();  // a reader inside the notification must not dead-lock
      order.push_back(name);
    });
  };
  auto typeRoot = trees.TypeList()[0];
  watch(typeRoot, "type-root");
  watch(typeRoot->NextNodeList()[0], "image");
  watch(typeRoot->NextNodeList()[0]->NextNodeList()[0], "png");
  auto pathRoot = trees.PathList()[0];
  watch(pathRoot, "A");
  watch(pathRoot->NextNodeList()[0], "B");
  watch(trees.TimeList()[0], "time-root");
  File("two.png", "/A/B", "2024-01-01 00:00:00", 1);
  // The trees notify in the order type, time, path, and within each the call climbs from the
  // deepest node to the root. The year and day nodes have no handler here, so the time tree adds a
  // single entry.
  EXPECT_EQ(order, (std::vector<std::string>{"png", "image", "type-root", "time-root", "B", "A"}));
  (void)seed;
}

TEST_F(TreeFiling, ASliceFilesAsOneAtATimeAndNotifiesFileByFileAfterTheLock) {
  auto seed = File("seed.png", "/A", "2024-01-01 00:00:00", 1);
  std::vector<std::string> told;
  auto pathRoot = trees.PathList()[0];
  pathRoot->setHandlerAddNewFile([&told, node = pathRoot.get()](const NSFileDataPtr& file) {
    node->CopyScanFileList();  // a reader inside the notification must not dead-lock
    told.push_back(*file->FileName());
  });
  NSFileList slice;
  for (const char* name : {"b.png", "c.doc", "d.png"})
    slice.push_back(NSFileData::CreateDelete(Deleted(name, "/A", "2024-01-02 00:00:00", 2)));
  trees.FileSlice(slice, fallback);
  EXPECT_EQ(told, (std::vector<std::string>{"b.png", "c.doc", "d.png"}));
  NSFileList all = trees.AllScanFileList();
  ASSERT_EQ(all.size(), 4u);
  // The seed file is the first entry; the rest must be the slice's own objects in its order.
  EXPECT_EQ(NSFileList(all.begin() + 1, all.end()), slice);
  EXPECT_EQ(pathRoot->ScanFileListNum(), 4u);
  // 1 byte for the seed and 2 for each of the three files in the slice.
  EXPECT_EQ(pathRoot->NodeFileSize(), 7);
  EXPECT_EQ(slice[2]->TypeNode()->Type(), "png");
  EXPECT_EQ(slice[2]->TypeNode()->ScanFileListNum(), 3u);
  EXPECT_EQ(slice[1]->TimeNode()->Time(), "01-02");
  (void)seed;
}

// Files of one day skip naming it: every time, across midnights and days the clocks change on,
// still lands on the day its local-time text names.
TEST_F(TreeFiling, EachTimeLandsOnTheDayItsLocalTextNames) {
  // Takes the calendar year and a month from 1 to 12, and gives local time in milliseconds. The -1
  // leaves summer time to mktime, which matters on the two days the clocks change.
  auto at = [](int year, int month, int day, int hour, int minute, int second) {
    struct tm parts{};
    parts.tm_year = year - 1900, parts.tm_mon = month - 1, parts.tm_mday = day;
    parts.tm_hour = hour, parts.tm_min = minute, parts.tm_sec = second, parts.tm_isdst = -1;
    return static_cast<double>(mktime(&parts)) * 1000.0;
  };
  // On 31 March 02:00 becomes 03:00, so 01:59:59 and 03:00:00 are neighbouring seconds; stepping
  // by 24 hours would miss the next midnight. The list also goes back to an earlier day, so a
  // remembered day must be left in both directions. The 999 ms test the last moment of a year. In
  // Berlin the epoch falls at 01:00, so -3600001 lies 1 ms before a local midnight. 1e19 does not
  // fit a signed 64-bit integer.
  const std::vector<double> times = {
      at(2024, 3, 30, 12, 0, 0),  at(2024, 3, 30, 23, 59, 59), at(2024, 3, 31, 0, 0, 0),  // 23-hour day
      at(2024, 3, 31, 1, 59, 59), at(2024, 3, 31, 3, 0, 0),    at(2024, 3, 31, 23, 59, 59),
      at(2024, 4, 1, 0, 0, 0),    at(2024, 10, 27, 0, 0, 0),   at(2024, 10, 27, 2, 30, 0),  // 25-hour day
      at(2024, 10, 27, 23, 59, 59), at(2024, 10, 28, 0, 0, 0), at(2024, 10, 27, 12, 0, 0),
      at(2024, 12, 31, 23, 59, 59) + 999, at(2025, 1, 1, 0, 0, 0), at(2024, 12, 31, 23, 0, 0),
      -1.0, -1000.0, -3600001.0, 0.0, 1e19, -1e19};
  for (double time : times) {
    auto file = NSFileData::CreateDelete(Deleted("a.txt", "/", ""));
    // Set before filing, because the day node is chosen from the time the file has at that moment.
    file->setFileTime(time);
    trees.File(file, fallback);
    const std::string day = MyExtensions::TimeYYYYMMDDTimeInterval(time);
    NSFileTimeNode* node = file->TimeNode();
    // A day's text is ten characters, year-month-day. Other lengths mean the time has no such day,
    // and the file must then have no day node.
    if (day.size() != 10) {
      EXPECT_EQ(node, nullptr) << time;
      continue;
    }
    ASSERT_NE(node, nullptr) << time;
    EXPECT_EQ(static_cast<const NSFileTimeNode*>(node->Parent())->Time() + "-" + node->Time(), day) << time;
  }
}

TEST_F(TreeFiling, ManyFoldersAreFoundByTheirIndex) {
  for (int i = 0; i < 200; ++i) File("f.txt", "/root/dir" + std::to_string(i), "2024-01-01 00:00:00", 1);
  // The second round must find the 200 folders and not make them again; a failed lookup would
  // leave more than 200 children, with one file in some of them.
  for (int i = 0; i < 200; ++i) File("g.txt", "/root/dir" + std::to_string(i), "2024-01-01 00:00:00", 1);
  auto root = trees.PathList()[0];
  EXPECT_EQ(root->NextNodeList().size(), 200u);
  for (auto& child : root->NextNodeList()) EXPECT_EQ(child->ScanFileListNum(), 2u);
}

// ---- type groups and extension filters

TEST(TypeGroups, IdentifiersKeepFirstPlaceAndFollowTheSetting) {
  auto with = NSScanDataManager::Create(NSScanSettings::Fixed(true, 0));
  auto without = NSScanDataManager::Create(NSScanSettings::Fixed(false, 0));
  auto docs = with->GetDepthScanFileType({"DOCUMENT", "PACKAGE"});
  // The zip identifier belongs to both chosen groups but is kept once, at its place in the first,
  // so the package group continues at index 6 with its next one.
  EXPECT_EQ(std::count(docs.begin(), docs.end(), "FILE_TYPE_ZIP"), 1);
  EXPECT_EQ(docs[1], "FILE_TYPE_ZIP");
  EXPECT_EQ(docs[6], "FILE_TYPE_CAB");
  std::vector<std::string> all = {"IMAGE", "DOCUMENT", "PACKAGE", "AUDIO", "VIDEO", "OTHER"};
  EXPECT_EQ(with->GetDepthScanFileType(all).size(), 27u);
  EXPECT_EQ(with->GetDepthScanFileType(all).back(), "FILE_TYPE_COMMON");
  EXPECT_EQ(without->GetDepthScanFileType(all).back(), "FILE_TYPE_SWF6");
  // A name that is no known group still yields these identifiers, the last of them because the
  // setting is on.
  EXPECT_EQ(with->GetDepthScanFileType({"whatever"}),
            (std::vector<std::string>{"FILE_TYPE_OUTLOOK", "FILE_TYPE_PE", "FILE_TYPE_SWF6", "FILE_TYPE_COMMON"}));
}

TEST(TypeGroups, SuffixListsAndCategoryKeys) {
  EXPECT_FALSE(NSScanDataManager::GetScanFileSuffix({"IMAGE", "DOCUMENT", "PACKAGE", "AUDIO", "VIDEO", "OTHER"}));
  EXPECT_EQ(NSScanDataManager::GetScanFileSuffix({"IMAGE"})->size(), 61u);
  // An empty list is not the same as no list: choosing all six groups gives no list at all, while
  // OTHER alone gives a list with nothing in it.
  EXPECT_EQ(NSScanDataManager::GetScanFileSuffix({"OTHER"})->size(), 0u);
  // The filter works the other way round and holds the suffixes of the four known groups that were
  // not chosen, 196 in all. With all five known groups chosen it is empty.
  EXPECT_EQ(NSScanDataManager::GetScanFileSuffixFilter({"IMAGE"}).size(), 78u + 63 + 24 + 31);
  EXPECT_TRUE(NSScanDataManager::GetScanFileSuffixFilter({"IMAGE", "DOCUMENT", "PACKAGE", "AUDIO", "VIDEO"}).empty());
  struct Case {
    const char* name;
    const char* key;
  };
  // The last extension decides, whatever its case, so a.tar.gz counts by gz. A bare "png" has no
  // dot and so no extension.
  for (Case c : {Case{"a.PNG", "图片"}, Case{"a.docx", "文档"}, Case{"a.tar.gz", "压缩包"}, Case{"a.flac", "音频"},
                 Case{"a.m2ts", "视频"}, Case{"a.qqq", "其他"}, Case{"png", "其他"}, Case{"", "其他"}})
    EXPECT_EQ(MyExtensions::VerifyFileType(c.name), c.key) << c.name;
  // The number is padded to nine digits; a longer one is written in full and not cut.
  EXPECT_EQ(MyExtensions::CreateFileName(".jpg", 1), "F000000001.jpg");
  EXPECT_EQ(MyExtensions::CreateFileName(".jpg", 1000000000), "F1000000000.jpg");
}

// One choice of groups with the names it lets through and those it drops. OTHER stands for unknown
// extensions and names without one, so five groups without it still drop b.qqq, and an empty
// choice drops everything.
struct FilterCase {
  std::vector<std::string> groups;
  std::vector<std::string> accepted;
  std::vector<std::string> dropped;
};

class ExtensionFilter : public testing::TestWithParam<FilterCase> {};

TEST_P(ExtensionFilter, KeepsWhatTheChoiceAsksFor) {
  const FilterCase& c = GetParam();
  // Made first, so that it goes after the driver and the connection it was still making.
  TemporaryRuntime runtime;
  auto driver = NSScanDataManager::Create(NSScanSettings::Fixed(true, 0));
  // Started with no service to reach: the intake still applies the chosen groups.
  ::setenv("MIRENDALE_LIBEXEC_DIR", runtime.path().c_str(), 1);
  driver->DeleteScanFile("sdz9", "/", "msdos", "MS-DOS (FAT32)", c.groups);
  ::unsetenv("MIRENDALE_LIBEXEC_DIR");
  for (const auto& name : c.accepted) driver->ScanDeleteFileData(Deleted(name, "/", ""));
  for (const auto& name : c.dropped) driver->ScanDeleteFileData(Deleted(name, "/", ""));
  std::vector<std::string> names;
  for (auto& file : driver->AllScanFileList()) names.push_back(file->FileName().value_or(""));
  // Accepted names were sent first and in this order, so the comparison checks the order as well
  // as the selection.
  EXPECT_EQ(names, c.accepted);
  EXPECT_EQ(driver->AllFileNum(), static_cast<int64_t>(c.accepted.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Choices, ExtensionFilter,
    testing::Values(FilterCase{{"IMAGE", "OTHER"}, {"a.PNG", "b.qqq", "noext"}, {"c.mp4"}},
                    FilterCase{{"IMAGE"}, {"a.png"}, {"noext", "b.qqq", "c.mp4"}},
                    FilterCase{{"IMAGE", "DOCUMENT", "PACKAGE", "AUDIO", "VIDEO", "OTHER"}, {"a.png", "b.qqq", "", "x"}, {}},
                    FilterCase{{"IMAGE", "DOCUMENT", "PACKAGE", "AUDIO", "VIDEO"}, {"a.png", "c.mp4"}, {"b.qqq"}},
                    FilterCase{{"OTHER"}, {"b.qqq", "noext"}, {"a.png"}},
                    FilterCase{{}, {}, {"a.png", "b.qqq"}}));

TEST(DeepIntake, NamesCountAndPathsOfCarvedFiles) {
  for (int64_t international : {0, 1}) {
    auto driver = NSScanDataManager::Create(NSScanSettings::Fixed(true, international));
    auto record = std::make_shared<NSDeepScanFileModel>();
    record->Extname = "JPG";
    record->FileSize = 10;
    driver->ScanDeepFileData(record);
    // The same record again makes a second file with the next number: numbers count the files
    // taken in, not distinct records.
    driver->ScanDeepFileData(record);
    auto files = driver->AllScanFileList();
    ASSERT_EQ(files.size(), 2u);
    // The second setting chooses the language of the root folder's name, which is part of the
    // file's path and also the text of the path tree's root.
    const char* root = international ? "All Files" : "所有路径";
    EXPECT_EQ(files[0]->FileName(), "F000000001.JPG");
    EXPECT_EQ(files[1]->FileName(), "F000000002.JPG");
    EXPECT_EQ(files[0]->FilePath(), std::string("/") + root + "/JPG");
    // The extension keeps its case in the file name and the folder, while the type node lowers it.
    EXPECT_EQ(files[0]->TypeNode()->Type(), "jpg");
    EXPECT_EQ(files[0]->PathNode()->Path(), "JPG");
    EXPECT_EQ(driver->PathList()[0]->Path(), root);
  }
}

}  // namespace
