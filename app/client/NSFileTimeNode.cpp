#include "NSFileTimeNode.h"

#include "NSStringMyExtensions.h"

#include <cmath>
#include <ctime>
#include <iterator>
#include <optional>

namespace {

// The second a shown time names, as the day text takes it; none beyond what names a day.
std::optional<int64_t> NamedSecond(double milliseconds) {
  if (!std::isfinite(milliseconds) || std::fabs(milliseconds) > 1e18) return std::nullopt;
  return static_cast<int64_t>(std::trunc(milliseconds)) / 1000;
}

bool LocalParts(int64_t second, std::tm& parts) {
  const auto at = static_cast<time_t>(second);
  return localtime_r(&at, &parts) != nullptr;
}

bool SameDay(const std::tm& a, const std::tm& b) {
  return a.tm_year == b.tm_year && a.tm_mon == b.tm_mon && a.tm_mday == b.tm_mday && a.tm_gmtoff == b.tm_gmtoff;
}

// The seconds [from, to) of the local day holding `second`, when the whole day has one offset
// from UTC (checked at its first and last second); false on a day the clocks change.
bool LocalDaySpan(int64_t second, int64_t& from, int64_t& to) {
  std::tm at{}, first{}, last{};
  if (!LocalParts(second, at)) return false;
  from = second - (at.tm_hour * 3600 + at.tm_min * 60 + at.tm_sec);
  to = from + 86400;
  return LocalParts(from, first) && LocalParts(to - 1, last) && SameDay(at, first) && SameDay(at, last) &&
         first.tm_hour == 0 && first.tm_min == 0 && first.tm_sec == 0 && last.tm_hour == 23 && last.tm_min == 59 &&
         last.tm_sec == 59;
}

}  // namespace

void NSFileTimeNode::FileFromRoot(NSFileData& file, NSFilePlace place, NSFilingPass& pass) {
  NSFileTimeNode* day = DayLocked(file.FileTime());
  (day ? day : this)->FileHereLocked(file, place, pass);
}

NSFileTimeNode* NSFileTimeNode::DayLocked(double milliseconds) {
  const std::optional<int64_t> second = NamedSecond(milliseconds);
  if (second) {
    auto after = m_DaySpans.upper_bound(*second);
    if (after != m_DaySpans.begin() && *second < std::prev(after)->second.to) return std::prev(after)->second.node;
  }
  std::string text = MyExtensions::TimeYYYYMMDDTimeInterval(milliseconds);
  // A time that names no day ("yyyy-MM-dd") stays at the root.
  if (text.size() != 10) return nullptr;
  auto [known, added] = m_Days.try_emplace(std::move(text), nullptr);
  if (added) {
    const std::string& name = known->first;
    known->second = ChildNamedLocked(name.substr(0, 4))->ChildNamedLocked(name.substr(5, 2) + "-" + name.substr(8, 2));
  }
  int64_t from = 0, to = 0;
  if (second && LocalDaySpan(*second, from, to)) m_DaySpans.insert_or_assign(from, DaySpan{to, known->second});
  return known->second;
}

NSFileTimeNode* NSFileTimeNode::ChildNamedLocked(std::string key) {
  if (auto* child = static_cast<NSFileTimeNode*>(ChildLocked(key))) return child;
  auto made = std::make_shared<NSFileTimeNode>(std::move(key), kTimeIcon, ResultLock(), FiledFiles());
  NSFileTimeNode* child = made.get();
  AppendChildLocked(std::move(made));
  return child;
}
