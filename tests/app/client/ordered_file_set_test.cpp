// The selection store against a plain list: order, membership, byte total and the answers of
// append and remove, through re-appends, removals that leave many gaps, and emptying.
#include "NSOrderedFileSet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <numeric>
#include <string>
#include <vector>

namespace {

// Replays short scripts of appends and removals on the set and on a plain vector that serves as
// the model. Each script entry expands into a run of file indexes, and after each single call the
// set's answer is checked against whether the model held the file. Once the script ends, the
// order, size, byte total and membership of both are compared.
struct Op {
  char kind;             // '+' append, '-' remove
  int from, to, stride;  // files from..to (inclusive) by stride; to < from walks down
};

struct StoreCase {
  const char* label;
  std::vector<Op> ops;
};

class OrderedFileSet : public testing::TestWithParam<StoreCase> {};

TEST_P(OrderedFileSet, FollowsAPlainList) {
  constexpr int kFiles = 6000;
  NSFileList files;
  for (int i = 0; i < kFiles; ++i) {
    auto record = std::make_shared<NSDeletedFileModel>();
    // Sizes are distinct and never zero (1, 8, 15, ...), so one file missing or swapped for
    // another changes the byte total.
    record->FileSize = 7 * static_cast<uint64_t>(i) + 1;
    files.push_back(NSFileData::CreateDelete(record));
  }
  NSOrderedFileSet set;
  NSFileList plain;
  for (const Op& op : GetParam().ops) {
    const int step = op.to >= op.from ? op.stride : -op.stride;
    // The sign of the step picks the end test: 5998 to 0 by 6 visits 5998, 5992, ... and stops
    // after 4, as the next would be -2. Strides must be positive.
    for (int i = op.from; step > 0 ? i <= op.to : i >= op.to; i += step) {
      const NSFileDataPtr& file = files[static_cast<size_t>(i)];
      auto found = std::find(plain.begin(), plain.end(), file);
      const bool member = found != plain.end();
      // Erased for both kinds, since appending a member moves it to the end; only a newcomer makes
      // append answer true.
      if (member) plain.erase(found);
      if (op.kind == '+') {
        plain.push_back(file);
        ASSERT_EQ(set.append(file), !member) << i;
      } else {
        ASSERT_EQ(set.remove(file.get()), member) << i;
      }
    }
  }
  EXPECT_EQ(set.list(), plain);
  EXPECT_EQ(set.size(), plain.size());
  EXPECT_EQ(set.empty(), plain.empty());
  const uint64_t bytes =
      std::accumulate(plain.begin(), plain.end(), uint64_t{0},
                      [](uint64_t sum, const NSFileDataPtr& file) { return sum + file->FileSize(); });
  EXPECT_EQ(set.ByteTotal(), bytes);
  size_t members = 0;
  // Counts over all files, including ones never appended; with the check of each expected member
  // below, an equal count leaves no room for a stray one.
  for (const NSFileDataPtr& file : files) members += set.contains(file) ? 1 : 0;
  EXPECT_EQ(members, plain.size());
  for (const NSFileDataPtr& file : plain) EXPECT_TRUE(set.contains(file));
  EXPECT_FALSE(set.append(nullptr));
  EXPECT_FALSE(set.remove(nullptr));
}

INSTANTIATE_TEST_SUITE_P(
    Steps, OrderedFileSet,
    testing::Values(
        StoreCase{"re-appending moves to the end", {{'+', 0, 9, 1}, {'+', 2, 2, 1}, {'+', 0, 0, 1}, {'+', 9, 9, 1}}},
        StoreCase{"removing twice and strangers", {{'+', 0, 9, 1}, {'-', 3, 5, 1}, {'-', 3, 5, 1}, {'-', 50, 60, 1}}},
        StoreCase{"removed files come back once, at the end",
                  {{'+', 0, 99, 1}, {'-', 10, 60, 2}, {'+', 60, 10, 5}, {'+', 10, 12, 1}}},
        StoreCase{"emptied, then filled again", {{'+', 0, 999, 1}, {'-', 999, 0, 1}, {'+', 500, 0, 3}}},
        // Enough gaps that the order is packed on the way, with members moved and removed after.
        StoreCase{"most removed in a scattered order, the rest moved",
                  {{'+', 0, 5999, 1},
                   {'-', 1, 5999, 2},
                   {'-', 0, 5000, 4},
                   {'+', 5998, 0, 6},
                   {'-', 2, 5990, 8},
                   {'+', 0, 5999, 7},
                   {'-', 5999, 0, 5}}},
        StoreCase{"re-appended again and again",
                  {{'+', 0, 2999, 1},
                   {'+', 0, 2999, 1},
                   {'+', 2999, 0, 1},
                   {'+', 0, 2999, 3},
                   {'+', 0, 2999, 1},
                   {'-', 0, 2999, 4}}}),
    [](const testing::TestParamInfo<StoreCase>& info) {
      std::string name;
      // GoogleTest accepts only letters, digits and underscores here, and names must stay unique:
      // "emptied, then" becomes "emptied__then".
      for (const char* c = info.param.label; *c; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
      return name;
    });

}  // namespace
