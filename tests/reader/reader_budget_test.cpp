// The readers' budget: no more readers at once than its count, no more ceilings than its share; a
// reader beyond it waits its turn, in the order they came, and past its wait is refused.

#include "ReaderBudget.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>
#include <thread>

namespace {

using namespace std::chrono_literals;

TEST(ReaderBudget, ReadersBeyondItsCountOrItsShareAreRefusedAfterTheirWait) {
  ReaderBudget budget(100, 2);
  std::optional<ReaderBudget::Reservation> first(budget.Reserve(30, 0ms));
  const ReaderBudget::Reservation second = budget.Reserve(30, 0ms);
  ASSERT_TRUE(*first);
  ASSERT_TRUE(second);
  EXPECT_FALSE(budget.Reserve(1, 50ms)) << "a third reader at once";
  EXPECT_EQ(budget.Running(), 2u);
  first.reset();
  EXPECT_FALSE(budget.Reserve(71, 0ms)) << "past the share";
  const ReaderBudget::Reservation third = budget.Reserve(70, 0ms);
  EXPECT_TRUE(third);
  EXPECT_EQ(budget.HeldBytes(), 100u);
}

TEST(ReaderBudget, AWaitingReaderTakesThePlaceGivenBackInItsTurn) {
  ReaderBudget budget(100, 3);
  std::optional<ReaderBudget::Reservation> running(budget.Reserve(10, 0ms));
  ASSERT_TRUE(*running);
  // The first to wait needs the whole share; one after it would fit beside the running one, but
  // waits its turn.
  auto whole = std::async(std::launch::async, [&] { return static_cast<bool>(budget.Reserve(100, 60s)); });
  while (budget.Waiting() == 0) std::this_thread::sleep_for(1ms);
  EXPECT_FALSE(budget.Reserve(10, 100ms));
  running.reset();
  EXPECT_TRUE(whole.get());
  EXPECT_EQ(budget.Running(), 0u);
  EXPECT_EQ(budget.HeldBytes(), 0u);
}

}  // namespace
