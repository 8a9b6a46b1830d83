#pragma once

// The deep-scan range in bytes and its three editors' units: whole megabytes of 1,000,000 bytes
// for the inputs, percent of the disk for the slider. Byte values are computed in 64-bit integers
// and always stay within the disk.

#include <QString>
#include <cstdint>

namespace ScanRange {

inline constexpr uint64_t kBytesPerMB = 1000000;

// The megabyte number shown for a byte count (quotient rounded to single precision, then cut).
QString MB(uint64_t bytes);

enum class Outcome { Accepted, Clamped, Refused };
struct Typed {
  Outcome outcome;
  uint64_t bytes;  // the new value (Accepted, Clamped)
};

// A range with nothing in it, which the window never hands on.
bool IsEmpty(uint64_t start, uint64_t end);

// A start typed in megabytes: refused when negative or not below the chosen end.
Typed TypedStart(const QString& text, uint64_t chosenEnd);
// An end typed in megabytes: refused when negative or not above the chosen start; beyond the disk
// it is clamped to the disk's size.
Typed TypedEnd(const QString& text, uint64_t chosenStart, uint64_t total);

// Knob position in whole percent of the disk (0 for an empty disk).
int KnobPercent(uint64_t bytes, uint64_t total);
// The byte offset of a knob value (0 to 100) on a disk of that size, never beyond it.
uint64_t BytesAtKnob(double value, uint64_t total);

struct Range {
  uint64_t start;
  uint64_t end;
};
// The range of the two knob values; right to left the slider is read from its right end.
Range RangeFromKnobs(double left, double right, uint64_t total, bool rightToLeft);
// The knob values (left, right) that show a range.
struct Knobs {
  int left;
  int right;
};
Knobs KnobsForRange(uint64_t start, uint64_t end, uint64_t total, bool rightToLeft);

}  // namespace ScanRange
