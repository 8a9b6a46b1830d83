#pragma once

#include "CFileSupport.h"
#include "CarvingTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Shared shapes of the handler tests: committed samples sized where they lie, and changed
// samples with the outcome the change must have.

using MakeHandler = std::function<std::unique_ptr<CFileSupport>()>;

template <class Handler>
std::unique_ptr<CFileSupport> Make() {
  return std::make_unique<Handler>();
}

constexpr int64_t kTestWindow = 65536;

// A committed sample and what its handler must report for it.
struct SampleCase {
  const char* file;
  MakeHandler make;
  const char* ext;
  uint64_t size = 0;       // 0: the sample's length
  int64_t scanWindow = 0;  // the scan's window when the handler needs more than kTestWindow
};

// Sizes a change case expects: an exact number (0: no size reported), any size, or the changed
// file's length plus a few bytes.
constexpr int64_t kAnySize = INT64_MIN;
constexpr int64_t kWholeBase = INT64_MIN / 2;
constexpr int64_t Whole(int64_t plus = 0) { return kWholeBase + plus; }

// A sample changed by `change`, and the outcome the handler must reach.
struct ChangeCase {
  const char* name;
  const char* file;
  MakeHandler make;
  std::function<void(std::vector<uint8_t>&)> change;
  bool accepted;
  bool valid;
  int64_t size;               // exact, kAnySize or Whole(plus); only checked when accepted
  const char* ext = nullptr;  // null: not checked
  int64_t scanWindow = 0;
};

inline SizingOutcome SizeSample(const MakeHandler& make, const std::vector<uint8_t>& bytes, size_t prefix,
                                int64_t scanWindow, bool padded = true) {
  auto handler = make();
  handler->SetScanWindow(scanWindow);
  return SizeBehindPrefix(*handler, bytes, prefix, kTestWindow, padded);
}

// The sample at offset 0 and behind an unaligned prefix: accepted, valid, the same exact size.
inline void ExpectSizedWherever(const SampleCase& s) {
  const auto bytes = ReadSample(s.file);
  const SizingOutcome atZero = SizeSample(s.make, bytes, 0, s.scanWindow);
  const SizingOutcome shifted = SizeSample(s.make, bytes, 1237, s.scanWindow);
  EXPECT_TRUE(atZero.accepted && atZero.valid) << s.file;
  EXPECT_EQ(atZero.size, s.size ? s.size : bytes.size()) << s.file;
  EXPECT_EQ(atZero.ext, s.ext) << s.file;
  EXPECT_EQ(shifted.accepted, atZero.accepted) << s.file;
  EXPECT_EQ(shifted.valid, atZero.valid) << s.file;
  EXPECT_EQ(shifted.size, atZero.size) << s.file;
  EXPECT_EQ(shifted.ext, atZero.ext) << s.file;
}

// The first half of the sample as the device's last bytes: the handler reads nothing beyond the
// device and never reports more than the whole file would have been.
inline void ExpectCutShortStaysWithin(const SampleCase& s) {
  auto bytes = ReadSample(s.file);
  const uint64_t whole = s.size ? s.size : bytes.size();
  bytes.resize(bytes.size() / 2);
  const SizingOutcome out = SizeSample(s.make, bytes, 1237, s.scanWindow, false);
  if (out.accepted && out.valid) {
    EXPECT_LE(out.size, whole) << s.file;
  }
}

inline void ExpectChangeOutcome(const ChangeCase& c) {
  auto bytes = ReadSample(c.file);
  c.change(bytes);
  const SizingOutcome out = SizeSample(c.make, bytes, 0, c.scanWindow);
  EXPECT_EQ(out.accepted, c.accepted);
  EXPECT_EQ(out.valid, c.valid);
  if (!c.accepted || c.size == kAnySize) {
  } else if (c.size < kWholeBase / 2) {
    EXPECT_EQ(out.size, bytes.size() + static_cast<uint64_t>(c.size - kWholeBase));
  } else {
    EXPECT_EQ(out.size, static_cast<uint64_t>(c.size));
  }
  if (c.ext) {
    EXPECT_EQ(out.ext, c.ext);
  }
}

inline void PutLe32(std::vector<uint8_t>& b, size_t off, uint32_t v) {
  for (int k = 0; k < 4; ++k) b[off + k] = static_cast<uint8_t>(v >> (8 * k));
}

inline void PutBe32(std::vector<uint8_t>& b, size_t off, uint32_t v) {
  for (int k = 0; k < 4; ++k) b[off + k] = static_cast<uint8_t>(v >> (24 - 8 * k));
}

inline void PutText(std::vector<uint8_t>& b, size_t off, const std::string& text) {
  std::copy(text.begin(), text.end(), b.begin() + static_cast<std::ptrdiff_t>(off));
}

inline void Append(std::vector<uint8_t>& b, const std::vector<uint8_t>& more) {
  b.insert(b.end(), more.begin(), more.end());
}
