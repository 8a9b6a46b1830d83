// Work split among threads gives what one thread gives: every index visited once, and a sort
// whose runs are merged (an odd run carried over a round) ends in the one order.
#include "ParallelParts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <random>
#include <utility>

TEST(ParallelParts, EveryIndexIsVisitedOnceWhateverTheNumberOfParts) {
  for (size_t parts = 1; parts <= 9; ++parts) {
    std::vector<std::atomic<int>> visits(1001);
    parallel_parts::ForEachPart(visits.size(), parts, [&](size_t, size_t begin, size_t end) {
      for (size_t i = begin; i < end; ++i) ++visits[i];
    });
    for (size_t i = 0; i < visits.size(); ++i) ASSERT_EQ(visits[i].load(), 1) << parts << " parts, index " << i;
  }
}

TEST(ParallelParts, SortEndsInTheOneOrderForEveryNumberOfRuns) {
  std::mt19937 random(3);
  // Many equal values; the index breaks their ties, so the order is total.
  std::vector<std::pair<uint32_t, size_t>> items(8000);
  for (size_t i = 0; i < items.size(); ++i) items[i] = {static_cast<uint32_t>(random() % 500), i};
  std::vector<std::pair<uint32_t, size_t>> expected = items;
  std::sort(expected.begin(), expected.end());
  // Up to eight runs as the machine's threads allow, odd counts among them.
  for (size_t runs = 1; runs <= 8; ++runs) {
    std::vector<std::pair<uint32_t, size_t>> sorted = items;
    parallel_parts::Sort(sorted, std::less<>(), items.size() / runs);
    EXPECT_EQ(sorted, expected) << runs << " runs";
  }
}
