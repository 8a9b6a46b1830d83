/*
 * Both texts come from one splitter, which turns negative seconds into zero; they differ in
 * whether zero hours are written.
 */
#include "MediaTimeText.h"

#include <cmath>
#include <limits>

namespace {

// Two is the least width, not a limit: 100 hours keep three digits.
QString TwoDigits(int64_t part) { return QStringLiteral("%1").arg(part, 2, 10, QLatin1Char('0')); }

QString TimeParts(int64_t seconds, bool alwaysHours) {
  seconds = std::max<int64_t>(seconds, 0);
  const int64_t hours = seconds / 3600;
  const QString rest = TwoDigits((seconds % 3600) / 60) + QLatin1Char(':') + TwoDigits(seconds % 60);
  return alwaysHours || hours > 0 ? TwoDigits(hours) + QLatin1Char(':') + rest : rest;
}

}  // namespace

QString SoundTimeText(double seconds) {
  // A length the player could not measure must not turn into an undefined conversion.
  if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
  // Half the maximum converts back safely; the full maximum would round up to 2^63, which int64_t
  // cannot hold.
  const double limit = static_cast<double>(std::numeric_limits<int64_t>::max() / 2);
  return TimeParts(static_cast<int64_t>(std::min(seconds, limit)), true);
}

QString VideoTimeText(int64_t seconds) { return TimeParts(seconds, false); }
