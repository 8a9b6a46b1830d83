#include <gtest/gtest.h>

#include "NSScanRangeSetWindow.h"
#include "ScanRange.h"
#include "SetupTestSupport.h"
#include "ZZSlider.h"

using namespace ScanRange;

TEST(ScanRange, MegabyteText) {
  EXPECT_EQ(MB(1999999), "1");
  EXPECT_EQ(MB(999999999), "1000");
  EXPECT_EQ(MB(0), "0");
}

TEST(ScanRange, TypedValues) {
  constexpr uint64_t kTotal = 8000000000;  // 8000 MB
  const struct {
    bool start;
    const char* text;
    uint64_t other;  // chosen end for a start, chosen start for an end
    Outcome outcome;
    uint64_t bytes;
  } cases[] = {
      {true, "5", kTotal, Outcome::Accepted, 5000000},
      {true, "7999", kTotal, Outcome::Accepted, 7999000000},
      {true, "8000", kTotal, Outcome::Refused, 0},  // equal to the end: an empty range
      {true, "8001", kTotal, Outcome::Refused, 0},
      {true, "-1", kTotal, Outcome::Refused, 0},
      {true, " 12abc", kTotal, Outcome::Accepted, 12000000},
      {false, "101", 100000000, Outcome::Accepted, 101000000},
      {false, "100", 100000000, Outcome::Refused, 0},  // equal to the start: an empty range
      {false, "0", 0, Outcome::Refused, 0},            // read further on as "the end of the disk"
      {false, "99", 100000000, Outcome::Refused, 0},
      {false, "9000", 0, Outcome::Clamped, kTotal},          // beyond the disk
      {false, "99999999999999999", 0, Outcome::Clamped, kTotal},
      {false, "-5", 0, Outcome::Refused, 0},
  };
  for (const auto& c : cases) {
    const Typed typed = c.start ? TypedStart(c.text, c.other) : TypedEnd(c.text, c.other, kTotal);
    EXPECT_EQ(typed.outcome, c.outcome) << c.text;
    if (typed.outcome != Outcome::Refused) {
      EXPECT_EQ(typed.bytes, c.bytes) << c.text;
    }
  }
}

TEST(ScanRange, KnobsAndBytesStayExactAndWithinTheDisk) {
  // A size single precision cannot hold: 2^40 + 1 bytes.
  constexpr uint64_t kOdd = (uint64_t{1} << 40) + 1;
  EXPECT_EQ(BytesAtKnob(100, kOdd), kOdd);
  EXPECT_EQ(BytesAtKnob(100.0001, kOdd), kOdd);
  EXPECT_EQ(BytesAtKnob(50, 1000000000000), 500000000000u);
  EXPECT_EQ(BytesAtKnob(-3, kOdd), 0u);
  EXPECT_EQ(KnobPercent(0, 0), 0);
  EXPECT_EQ(KnobPercent(kOdd, kOdd), 100);
  // Right to left the slider is read from its right end.
  const Range rtl = RangeFromKnobs(0, 80, 1000, true);
  EXPECT_EQ(rtl.start, 200u);
  EXPECT_EQ(rtl.end, 1000u);
  const Knobs back = KnobsForRange(200, 1000, 1000, true);
  EXPECT_EQ(back.left, 0);
  EXPECT_EQ(back.right, 80);
  const Knobs ltr = KnobsForRange(250, 750, 1000, false);
  EXPECT_EQ(ltr.left, 25);
  EXPECT_EQ(ltr.right, 75);
}

TEST(ZZSliderTest, DragRulesKeepTheKnobsInOrder) {
  ZZSlider slider;
  slider.resize(335, ZZSlider::kKnob);  // a span of 300
  slider.Load(0, 100, 100, 0);
  std::vector<std::pair<float, float>> reports;
  slider.block = [&](float left, float right) { reports.emplace_back(left, right); };
  slider.RightImageEvent(-60, false);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_FLOAT_EQ(reports.back().second, 80);
  slider.RightImageEvent(-60, true);
  EXPECT_DOUBLE_EQ(slider.fRightPontX, 240);
  slider.LeftImageEvent(250, false);  // beyond the right knob: nothing
  EXPECT_EQ(reports.size(), 2u);
  slider.LeftImageEvent(250, true);   // released beyond: back to its place
  EXPECT_DOUBLE_EQ(slider.fLeftPontX, 0);
  EXPECT_EQ(slider.LeftCenterImage->x(), 0);
  slider.RightImageEvent(-400, true);  // released onto the left knob
  EXPECT_DOUBLE_EQ(slider.fRightPontX, slider.fLeftPontX);
}

// The range window shown for an 8,000 MB disk, its chosen ranges recorded in `results`.
static NSScanRangeSetWindow& OpenOnAnEightGigabyteDisk(std::vector<std::pair<uint64_t, uint64_t>>& results) {
  NSScanRangeSetWindow& window = NSScanRangeSetWindow::shareInstance();
  window.showWindow(nullptr);
  window.SetProgressMin(0);
  window.SetProgressMax(8000000000);
  window.handler = [&results](uint64_t start, uint64_t end) { results.emplace_back(start, end); };
  return window;
}

TEST(RangeWindow, OpensOnTheWholeDiskAndReports) {
  AlertRecorder alerts;
  std::vector<std::pair<uint64_t, uint64_t>> results;
  NSScanRangeSetWindow& window = OpenOnAnEightGigabyteDisk(results);
  EXPECT_EQ(window.EndPointText->text(), "8000 MB");

  window.StartPointInput->setText("9000");
  window.StartPointInput->setModified(true);
  window.StartPointInputEvent();
  EXPECT_EQ(alerts.keys, QStringList{"设置失败，范围大于最大范围"});
  EXPECT_EQ(window.StartPointInput->text(), "0");

  window.EndPointInput->setText("12000");
  window.EndPointInput->setModified(true);
  window.EndPointInputEvent();
  EXPECT_EQ(window.lMaxProgress, 8000000000u);
  window.StartPointInput->setText("2000");
  window.StartPointInput->setModified(true);
  window.StartPointInputEvent();
  EXPECT_EQ(window.Preigress->fLeftValue, 25);
  window.OKBtEvent();
  window.showWindow(nullptr);
  window.CancelBtEvent();
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0], std::make_pair(uint64_t{2000000000}, uint64_t{8000000000}));
  EXPECT_EQ(results[1], std::make_pair(uint64_t{0}, uint64_t{8000000000}));
}

// An empty range never leaves the window: an end of 0 would be read as the end of the disk.
TEST(RangeWindow, RefusesAnEmptyRange) {
  AlertRecorder alerts;
  std::vector<std::pair<uint64_t, uint64_t>> results;
  NSScanRangeSetWindow& window = OpenOnAnEightGigabyteDisk(results);

  window.EndPointInput->setText("0");
  window.EndPointInput->setModified(true);
  window.EndPointInputEvent();
  EXPECT_EQ(alerts.keys, QStringList{"设置失败，范围小于最小范围"});
  EXPECT_EQ(window.lMaxProgress, 8000000000u);
  EXPECT_EQ(window.EndPointInput->text(), "8000");

  window.Preigress->block(30, 30);  // both knobs on one place
  window.OKBtEvent();
  EXPECT_EQ(alerts.keys.size(), 2);
  EXPECT_TRUE(results.empty());
  window.Preigress->block(30, 40);
  window.OKBtEvent();
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0], std::make_pair(uint64_t{2400000000}, uint64_t{3200000000}));
}
