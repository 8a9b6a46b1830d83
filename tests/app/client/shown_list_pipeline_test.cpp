// The four stages of the shown list (search, size, time, sort) over tables of files, their bounds
// and the order of equal keys, and the model's setters that run them.
#include "NSPreViewFileListManager.h"
#include "NSShownListFilter.h"

#include "NSStringMyExtensions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <random>
#include <tuple>

namespace {

// The time goes in last, through the setter and in milliseconds, so a test controls it to the
// second without going through a date string. The defaults let each test name only the fields its
// stage reads.
NSFileDataPtr File(const std::string& name, uint64_t size = 1, const std::string& path = "/a", double timeMs = 0) {
  auto record = std::make_shared<NSDeletedFileModel>();
  record->FileName = name;
  record->Path = path;
  record->FileSize = size;
  NSFileDataPtr file = NSFileData::CreateDelete(record);
  file->setFileTime(timeMs);
  return file;
}

std::vector<std::string> Names(const NSFileList& files) {
  std::vector<std::string> names;
  for (const auto& file : files) names.push_back(file->FileName().value_or("<none>"));
  return names;
}

TEST(ShownListSearch, MatchesNameOrElseFolderWithCaseCounting) {
  // The first file matches by name and the second only through its folder. The third has the
  // letters in upper case in its name and not at all in its folder, so it must drop out.
  NSFileList files{File("a.jpg", 1, "/x"), File("a.png", 1, "/photos/jpg/"), File("A.JPG", 1, "/PHOTOS/")};
  EXPECT_EQ(Names(SearchFile(files, "jpg")), (std::vector<std::string>{"a.jpg", "a.png"}));
  EXPECT_EQ(Names(SearchFile(files, "")), Names(files));
  EXPECT_TRUE(SearchFile(files, "zzz").empty());
}

// Every byte count falls in exactly one range code, the round bounds included.
TEST(ShownListSize, RangesMeetWithoutGapsOrOverlaps) {
  // Each round bound appears with its neighbours, for example 99999999, 100000000 and 100000001,
  // and the two ends of the type close the table.
  const std::vector<uint64_t> sizes{0,          1000000,    1000001,    99999999,   100000000,  100000001,
                                    499999999,  500000000,  500000001,  999999999,  1000000000, 1000000001,
                                    1500000000, 1999999999, 2000000000, 2000000001, 2999999999, 3000000000,
                                    3000000001, 4999999999, 5000000000, 5000000001, UINT64_MAX};
  for (uint64_t size : sizes) {
    NSFileList one{File("f", size)};
    int ranges = 0;
    // Adding up the hits of codes 2 to 9 catches both faults at once: a gap between two ranges
    // gives 0 and an overlap gives 2. Codes 0 and 1 stay out of the sum because they don't narrow
    // the list and would count a file again.
    for (int code = 2; code <= 9; ++code) ranges += static_cast<int>(FilterSize(one, code).size());
    EXPECT_EQ(ranges, 1) << size;
  }
}

struct SizeCase {
  int64_t code;
  uint64_t size;
  bool kept;
};

class ShownListSizeCase : public testing::TestWithParam<SizeCase> {};

TEST_P(ShownListSizeCase, KeepsTheRange) {
  // With a single file in the list, the length of the result is the answer: 1 when the code keeps
  // the size, 0 when it doesn't.
  NSFileList one{File("f", GetParam().size)};
  EXPECT_EQ(FilterSize(one, GetParam().code).size(), GetParam().kept ? 1u : 0u);
}

// Upper bounds belong to the lower range: 2,000,000,000 bytes is kept by code 6 and refused by 7,
// and one byte more turns that round. Codes outside 2 to 9, a negative one included, let the file
// through.
INSTANTIATE_TEST_SUITE_P(Bounds, ShownListSizeCase,
                         testing::Values(SizeCase{2, 1000000, true}, SizeCase{3, 1000000, false},
                                         SizeCase{3, 100000000, true}, SizeCase{4, 100000000, false},
                                         SizeCase{6, 1500000000, true}, SizeCase{6, 2000000000, true},
                                         SizeCase{7, 2000000000, false}, SizeCase{7, 2000000001, true},
                                         SizeCase{8, 5000000000, true}, SizeCase{9, 5000000000, false},
                                         SizeCase{9, 5000000001, true}, SizeCase{0, UINT64_MAX, true},
                                         SizeCase{1, 5, true}, SizeCase{10, 5, true}, SizeCase{-3, 5, true}));

struct TimeCase {
  int64_t code;
  int64_t secondsAgo;  // negative: in the future
  bool kept;
};

class ShownListTimeCase : public testing::TestWithParam<TimeCase> {};

TEST_P(ShownListTimeCase, KeepsTheWindow) {
  // The filter takes the current time as an argument, so a fixed value makes bounds of a single
  // second testable without a race against the clock.
  const int64_t now = 1700000000;
  // File times are in milliseconds while the codes are tested in seconds. 86400 seconds ago
  // becomes 1699913600000, which a double holds exactly, so no rounding can move a file over a
  // bound.
  NSFileList one{File("f", 1, "/a", static_cast<double>(now - GetParam().secondsAgo) * 1000.0)};
  EXPECT_EQ(FilterTime(one, GetParam().code, now).size(), GetParam().kept ? 1u : 0u);
}

// An age equal to the limit still counts as inside: 86400 seconds passes code 1 and 86401 doesn't.
// Codes 7 and 8 split at 7776000 seconds, 90 days, with the exact bound going to 7. A time in the
// future counts as recent, so 1 keeps it and 8 refuses it.
INSTANTIATE_TEST_SUITE_P(Bounds, ShownListTimeCase,
                         testing::Values(TimeCase{1, 86400, true}, TimeCase{1, 86401, false},
                                         TimeCase{1, -500000, true}, TimeCase{3, 604800, true},
                                         TimeCase{3, 604801, false}, TimeCase{7, 7776000, true},
                                         TimeCase{8, 7776000, false}, TimeCase{7, 7776001, false},
                                         TimeCase{8, 7776001, true}, TimeCase{8, -10, false},
                                         TimeCase{0, 999999999, true}, TimeCase{9, 999999999, true}));

struct SortCase {
  const char* label;
  int64_t code;
  std::vector<std::string> expected;
};

class ShownListSortCase : public testing::TestWithParam<SortCase> {};

// Two files share each key (size 5, the same time, names that compare as equal), so every
// order shows that equal keys keep the node's order.
TEST_P(ShownListSortCase, OrdersStably) {
  // Ties are spread over different pairs: file10.TXT and README share size and time, file10.TXT
  // and file02.txt share a folder, and file2.txt and file02.txt differ only by a leading zero.
  NSFileList files{File("file10.TXT", 5, "/b/10", 3000), File("file2.txt", 9, "/b/9", 1000),
                   File("README", 5, "/a", 3000), File("file02.txt", 1, "/b/10", 2000), File("a.Zip", 7, "/c", 500)};
  EXPECT_EQ(Names(Sort(files, GetParam().code)), GetParam().expected) << GetParam().label;
}

// A descending order is not the ascending one read backwards. Under code 3 the sizes run 1, 5, 5,
// 7, 9 and under code 4 they run 9, 7, 5, 5, 1, yet file10.TXT stands before README both times,
// because that is their order in the node.
INSTANTIATE_TEST_SUITE_P(
    Codes, ShownListSortCase,
    testing::Values(SortCase{"node order", 0, {"file10.TXT", "file2.txt", "README", "file02.txt", "a.Zip"}},
                    SortCase{"unknown code", 11, {"file10.TXT", "file2.txt", "README", "file02.txt", "a.Zip"}},
                    SortCase{"names, digits by value", 1, {"README", "a.Zip", "file2.txt", "file02.txt", "file10.TXT"}},
                    SortCase{"names descending", 2, {"file10.TXT", "file2.txt", "file02.txt", "a.Zip", "README"}},
                    SortCase{"smaller first", 3, {"file02.txt", "file10.TXT", "README", "a.Zip", "file2.txt"}},
                    SortCase{"larger first", 4, {"file2.txt", "a.Zip", "file10.TXT", "README", "file02.txt"}},
                    SortCase{"extension, whole lower-cased name without one",
                             5,
                             {"file10.TXT", "file2.txt", "file02.txt", "a.Zip", "README"}},
                    SortCase{"extension descending", 6, {"README", "a.Zip", "file10.TXT", "file2.txt", "file02.txt"}},
                    SortCase{"path, digits by value", 7, {"README", "file2.txt", "file10.TXT", "file02.txt", "a.Zip"}},
                    SortCase{"path descending", 8, {"a.Zip", "file10.TXT", "file02.txt", "file2.txt", "README"}},
                    SortCase{"newest first", 9, {"file10.TXT", "README", "file02.txt", "file2.txt", "a.Zip"}},
                    SortCase{"oldest first", 10, {"a.Zip", "file2.txt", "file02.txt", "file10.TXT", "README"}}));

// A list long enough to be sorted by several threads comes out as a plain stable sort of the
// same keys would leave it, for every code. Names, extensions, folders, sizes and times repeat,
// and some differ only in leading zeros ("d7", "d07"): equal keys keep the node's order, and
// distinct folders or extensions with equal keys rank by their bytes.
TEST(ShownListSort, ManyFilesSortAsAStableSortOfTheirKeys) {
  // The fixed seed produces the same list in every run, so a failure can be repeated.
  std::mt19937 random(11);
  const char* extensions[] = {"jpg", "JPG", "png", "", "mp4", "txt"};
  NSFileList files;
  // Past twice the part size of the sort's threads.
  for (int i = 0; i < 140000; ++i) {
    // The same zero, or none, goes into both the name and the folder, which yields pairs such as
    // "f7" and "f07" or "/d7" and "/d07".
    const std::string zeros(random() % 2, '0');
    const std::string extension = extensions[random() % std::size(extensions)];
    const std::string name = "f" + zeros + std::to_string(random() % 20000) + (extension.empty() ? "" : "." + extension);
    const std::string path = "/d" + zeros + std::to_string(random() % 50) + "/e" + std::to_string(random() % 30);
    // About one file in 97 gets a time that is not a number. Such a value compares false with
    // everything and would break the ordering if the sort used it as it is.
    const double time = random() % 97 == 0 ? std::nan("") : static_cast<double>(random() % 1000);
    files.push_back(File(name, random() % 1000, path, time));
  }
  // A null entry has to survive the sort too. It ranks with an empty key, so the expected list
  // below gives it a default-built one.
  files.push_back(nullptr);
  using Key = std::tuple<std::string, std::string, double>;
  // The text itself follows the natural key as a tie-breaker, so "/d07" and "/d7" get a fixed
  // order by bytes. The name key leaves that second part empty, and names that differ only in
  // zeros therefore tie.
  auto natural = [](const std::string& text) { return Key{NaturalSortKey(text), text, 0}; };
  auto text = [](NSFileText value) { return value.value_or(""); };
  // What each pair of codes sorts by: the first code puts the smaller key first, the second the larger.
  struct Orders {
    int64_t smallerFirst, largerFirst;
    std::function<Key(const NSFileData&)> key;
  };
  auto name = [&](const NSFileData& file) { return Key{NaturalSortKey(text(file.FileName())), "", 0}; };
  auto size = [](const NSFileData& file) { return Key{"", "", static_cast<double>(file.FileSize())}; };
  auto extension = [&](const NSFileData& file) { return natural(MyExtensions::Suffix(text(file.FileName()))); };
  auto folder = [&](const NSFileData& file) { return natural(text(file.FilePath())); };
  // A time that is not a number counts as 0, which places it among the oldest files and keeps the
  // key comparable.
  auto time = [](const NSFileData& file) { return Key{"", "", std::isnan(file.FileTime()) ? 0.0 : file.FileTime()}; };
  // Times are the one pair whose codes run the other way: 10 puts the smaller, older time first
  // and 9 the larger.
  const Orders orders[] = {{1, 2, name}, {3, 4, size}, {5, 6, extension}, {7, 8, folder}, {10, 9, time}};
  for (const Orders& order : orders) {
    std::vector<std::pair<Key, size_t>> keyed;
    // The index remembers the place in the node, so the sorted keys can be turned back into files.
    for (size_t i = 0; i < files.size(); ++i) keyed.emplace_back(files[i] ? order.key(*files[i]) : Key{}, i);
    for (const bool largerFirst : {false, true}) {
      std::vector<std::pair<Key, size_t>> sorted = keyed;
      // Only the keys are compared, never the index. Swapping the operands for the descending
      // order, rather than negating the result, keeps equal keys equivalent, and the stable sort
      // then leaves them in node order.
      std::stable_sort(sorted.begin(), sorted.end(), [&](const auto& a, const auto& b) {
        return largerFirst ? b.first < a.first : a.first < b.first;
      });
      NSFileList expected;
      for (const auto& [key, index] : sorted) expected.push_back(files[index]);
      const int64_t code = largerFirst ? order.largerFirst : order.smallerFirst;
      // The lists are compared by pointer, so two files with the same name in swapped places count
      // as a failure.
      EXPECT_TRUE(Sort(files, code) == expected) << "sort code " << code;
    }
  }
}

TEST(ShownListNatural, IsAStrictWeakOrder) {
  // The texts mix equal pairs such as "1" and "01", prefixes, digit runs in the middle,
  // punctuation and bytes above ASCII, since each could break the order in its own way.
  const std::vector<std::string> texts{"",  "a", "a0", "a00", "a1", "a01", "a2",  "a10",  "a9b",   "a09a",    "ab",
                                       "A", "1", "01", "z",   "9",  "a 1", "a1a", "a1.5", "a1.10", "\xc3\xa9"};
  for (const auto& x : texts) {
    EXPECT_EQ(CompareNaturally(x, x), 0) << x;
    for (const auto& y : texts) {
      EXPECT_EQ(CompareNaturally(x, y), -CompareNaturally(y, x)) << x << " " << y;
      // The sort keys order exactly as the comparison does.
      const int keyOrder = NaturalSortKey(x).compare(NaturalSortKey(y));
      // The key comparison is reduced to its sign, so this also pins CompareNaturally to returning
      // exactly -1, 0 or 1.
      EXPECT_EQ((keyOrder > 0) - (keyOrder < 0), CompareNaturally(x, y)) << x << " " << y;
      for (const auto& z : texts) {
        if (CompareNaturally(x, y) < 0 && CompareNaturally(y, z) < 0) {
          EXPECT_LT(CompareNaturally(x, z), 0);
        }
        // Equivalence must carry over as well. A sort may assume it, and a comparison that breaks
        // it gives an undefined result.
        if (CompareNaturally(x, y) == 0 && CompareNaturally(y, z) == 0) {
          EXPECT_EQ(CompareNaturally(x, z), 0);
        }
      }
    }
  }
}

// The model runs the stages in order whatever setter changed; clearing the search leaves the
// size and time filters and the sort in force.
TEST(ShownListModel, SettersRebuildThroughAllStages) {
  // The setters take no current time, so the files are dated from the real clock. An hour and 200
  // days lie far enough from the 1-day and 90-day bounds that the test's own running time doesn't
  // matter.
  const auto now =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  const double recent = static_cast<double>(now - 3600) * 1000.0;
  const double old = static_cast<double>(now - 200 * 86400) * 1000.0;
  NSFileList node{File("b_big.bin", 2000000, "/a", recent), File("a_big.bin", 3000000, "/a", recent),
                  File("c_small.bin", 10, "/a", recent), File("d_big.bin", 4000000, "/a", old)};
  auto model = NSPreViewFileListManager::Create();
  model->SetPreViewFileList(node);
  model->setESort(1);
  model->SetSearch("a_");
  EXPECT_EQ(Names(*model->FilterPreViewFileList()), (std::vector<std::string>{"a_big.bin"}));
  model->setEFilterSize(3);
  model->setEFilterTime(1);
  model->SetSearch("");
  // With the search gone, c_small.bin falls to the size code and d_big.bin to the time code, and
  // the two that remain are still ordered by name.
  EXPECT_EQ(Names(*model->FilterPreViewFileList()), (std::vector<std::string>{"a_big.bin", "b_big.bin"}));
  // Both filter codes are replaced together: size 0 lifts the size limit, and time 8 leaves only
  // the file that is 200 days old.
  model->SetFilter(0, 8);
  EXPECT_EQ(Names(*model->FilterPreViewFileList()), (std::vector<std::string>{"d_big.bin"}));
  model->SetFilter(0, 0);
  model->setESort(0);
  EXPECT_EQ(*model->FilterPreViewFileList(), node);
  EXPECT_EQ(model->PreViewFileList(), node);  // the node list itself never changes
  EXPECT_FALSE(model->isFilter());
}

}  // namespace
