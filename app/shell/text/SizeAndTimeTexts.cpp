#include <cmath>
#include <ctime>

#include "Dates.h"
#include "NSStringMyExtensions.h"
#include "StringFormat.h"

namespace MyExtensions {

namespace {

// The value passes through single precision before it is printed, as the shown texts always did.
std::string Format(const char* format, double value) {
  return StringWithFormat(format, static_cast<double>(static_cast<float>(value)));
}

std::string LocalDate(double milliseconds, const char* pattern) {
  // Beyond what an integer and a broken-down year hold there is no day to name (and the
  // conversion below would be undefined).
  if (!std::isfinite(milliseconds) || std::fabs(milliseconds) > 1e18) return {};
  const auto whole = static_cast<int64_t>(std::trunc(milliseconds));
  return foundation::FormatLocalTime(static_cast<time_t>(whole / 1000), pattern);
}

}  // namespace

std::string byte(uint64_t bytes) {
  const double b = static_cast<double>(bytes);
  if (bytes > 1000000000ULL) return Format("%.02fGB", b / 1000000000.0);
  if (bytes > 1000000ULL) return Format("%.02fMB", b / 1000000.0);
  if (bytes > 1000ULL) return Format("%.02fKB", b / 1000.0);
  return Format("%.02fbyte", b);
}

std::string MB(uint64_t bytes) {
  const double b = static_cast<double>(bytes);
  if (bytes > 1000000ULL) return Format("%.00f MB", b / 1000000.0);
  if (bytes <= 1000ULL) return Format("%.00f byte", b);
  return Format("%.00f KB", b / 1000.0);
}

double TimeIntervalStamp() { return static_cast<double>(foundation::NowMilliseconds()); }

std::string TimeStamp() { return StringWithFormat("%.0f", TimeIntervalStamp()); }

std::string TimeStampSeconds() { return StringWithFormat("%.0f", std::floor(TimeIntervalStamp() / 1000.0)); }

std::string TimeYYYYMMDDTimeInterval(double milliseconds) { return LocalDate(milliseconds, "yyyy-MM-dd"); }

std::string TimeYYYYMMDDhhmmTimeInterval(double milliseconds) { return LocalDate(milliseconds, "yyyy-MM-dd HH:mm"); }

}  // namespace MyExtensions
