#include "ScanRange.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "RecordText.h"

namespace ScanRange {

namespace {

// Whole megabytes typed as text; nullopt for a negative number, the disk's size is applied later.
std::optional<uint64_t> TypedBytes(const QString& text) {
  const int64_t megabytes = record_text::ParseInt64(text.toStdString());
  if (megabytes < 0) return std::nullopt;
  const auto count = static_cast<uint64_t>(megabytes);
  if (count > UINT64_MAX / kBytesPerMB) return UINT64_MAX;
  return count * kBytesPerMB;
}

}  // namespace

QString MB(uint64_t bytes) {
  const float megabytes = static_cast<float>(static_cast<double>(bytes) / static_cast<double>(kBytesPerMB));
  return QString::number(static_cast<unsigned long long>(megabytes));
}

bool IsEmpty(uint64_t start, uint64_t end) { return end <= start; }

Typed TypedStart(const QString& text, uint64_t chosenEnd) {
  const std::optional<uint64_t> bytes = TypedBytes(text);
  if (!bytes || *bytes >= chosenEnd) return {Outcome::Refused, 0};
  return {Outcome::Accepted, *bytes};
}

Typed TypedEnd(const QString& text, uint64_t chosenStart, uint64_t total) {
  const std::optional<uint64_t> bytes = TypedBytes(text);
  // An end of 0 reads as "the end of the disk" further on, and an empty range scans nothing.
  if (!bytes || *bytes <= chosenStart) return {Outcome::Refused, 0};
  if (*bytes > total) return {Outcome::Clamped, total};
  return {Outcome::Accepted, *bytes};
}

int KnobPercent(uint64_t bytes, uint64_t total) {
  if (total == 0) return 0;
  bytes = std::min(bytes, total);
  return static_cast<int>(static_cast<unsigned __int128>(bytes) * 100 / total);
}

uint64_t BytesAtKnob(double value, uint64_t total) {
  if (!(value > 0)) return 0;
  if (value >= 100) return total;
  // The value in millionths of a percent, then an exact integer product.
  const auto parts = static_cast<uint64_t>(std::llround(value * 1e6));
  const auto bytes = static_cast<unsigned __int128>(total) * parts / 100000000u;
  return std::min<uint64_t>(static_cast<uint64_t>(bytes), total);
}

Range RangeFromKnobs(double left, double right, uint64_t total, bool rightToLeft) {
  if (rightToLeft) return {BytesAtKnob(100 - right, total), BytesAtKnob(100 - left, total)};
  return {BytesAtKnob(left, total), BytesAtKnob(right, total)};
}

Knobs KnobsForRange(uint64_t start, uint64_t end, uint64_t total, bool rightToLeft) {
  const int startPercent = KnobPercent(start, total);
  const int endPercent = KnobPercent(end, total);
  if (rightToLeft) return {100 - endPercent, 100 - startPercent};
  return {startPercent, endPercent};
}

}  // namespace ScanRange
