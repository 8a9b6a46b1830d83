// The readers' budget: no more readers at once than its count, no more ceilings than its share; a
// reader beyond it waits, those that fit in the order they came, one that does not fit yet holding
// back none after it, and past its wait is refused; a refused caller hears when a place is given
// back.

#include "ReaderBudget.h"

#include <gtest/gtest.h>

#include <atomic>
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

TEST(ReaderBudget, AShareWaitingForRoomHoldsBackNoneAskedAfterIt) {
  ReaderBudget budget(100, 3);
  std::optional<ReaderBudget::Reservation> running(budget.Reserve(10, 0ms));
  ASSERT_TRUE(*running);
  // The first to wait needs the whole share; one after it fits beside the running one and goes.
  auto whole = std::async(std::launch::async, [&] { return static_cast<bool>(budget.Reserve(100, 60s)); });
  while (budget.Waiting() == 0) std::this_thread::sleep_for(1ms);
  {
    const ReaderBudget::Reservation beside = budget.Reserve(10, 0ms);
    EXPECT_TRUE(beside);
    EXPECT_EQ(budget.Waiting(), 1u);
  }
  running.reset();
  EXPECT_TRUE(whole.get());
  EXPECT_EQ(budget.Running(), 0u);
  EXPECT_EQ(budget.HeldBytes(), 0u);
}

TEST(ReaderBudget, ReadersThatFitTakeThePlacesGivenBackInTheOrderTheyCame) {
  ReaderBudget budget(100, 1);
  std::optional<ReaderBudget::Reservation> running(budget.Reserve(10, 0ms));
  ASSERT_TRUE(*running);
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  // Each waiter's turn among those given a place: -1 for none.
  std::atomic<int> placed{0};
  const auto waiter = [&] {
    const ReaderBudget::Reservation place = budget.Reserve(10, 60s);
    const int turn = place ? placed++ : -1;
    released.wait();
    return turn;
  };
  auto first = std::async(std::launch::async, waiter);
  while (budget.Waiting() < 1) std::this_thread::sleep_for(1ms);
  auto second = std::async(std::launch::async, waiter);
  while (budget.Waiting() < 2) std::this_thread::sleep_for(1ms);
  running.reset();
  while (budget.Running() == 0) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(budget.Waiting(), 1u);
  EXPECT_EQ(second.wait_for(0ms), std::future_status::timeout) << "the second went first";
  release.set_value();
  EXPECT_EQ(first.get(), 0);
  EXPECT_EQ(second.get(), 1);
}

TEST(ReaderBudget, ACallerRefusedHearsWhenAPlaceIsGivenBack) {
  ReaderBudget budget(100);
  std::optional<ReaderBudget::Reservation> running(budget.Reserve(60, 0ms));
  ASSERT_TRUE(*running);
  EXPECT_FALSE(budget.Reserve(60, 0ms));
  int heard = 0;
  budget.WhenReturned([&] { ++heard; });
  EXPECT_EQ(heard, 0);
  running.reset();
  EXPECT_EQ(heard, 1);
  // Once: the next place given back tells nobody; with none taken, at once.
  budget.Reserve(60, 0ms);
  EXPECT_EQ(heard, 1);
  budget.WhenReturned([&] { ++heard; });
  EXPECT_EQ(heard, 2);
}

}  // namespace
