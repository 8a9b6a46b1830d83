/*
 * Turns scan figures into label texts: a percentage, a countdown and a disk caption.
 * ScanRemainingSeconds supplies the estimate that ScanCountdownText formats, with a negative value
 * standing for no estimate.
 */
#include "ScanProgressTexts.h"

#include "LocalizedText.h"

#include <cctype>
#include <cmath>
#include <limits>

std::string ScanProgressText(const std::string& format, double fProgress, double fProgressMax) {
  const float percent =
      fProgressMax > 0 ? static_cast<float>(fProgress) / static_cast<float>(fProgressMax) * 100.0f : 0.0f;
  return FormatText(format, {static_cast<double>(percent), std::string("%")});
}

int32_t ScanRemainingSeconds(int32_t scanTimeSeconds, double fProgress, double fProgressMax, bool diskSilent) {
  if (diskSilent || fProgressMax <= 0 || scanTimeSeconds <= 0) return kNoEstimate;
  const double percent = fProgress / fProgressMax * 100.0;
  // 60 seconds at 25 percent give 60 / 25 * 75 = 180. Zero progress divides by zero and gives
  // infinity, which the next test catches.
  const double estimate = static_cast<double>(scanTimeSeconds) / percent * (100.0 - percent);
  // Tested before the cast, since converting a double beyond the int32_t range is undefined.
  if (!std::isfinite(estimate) || estimate > std::numeric_limits<int32_t>::max()) return kNoEstimate;
  if (estimate < 1) return 0;
  return static_cast<int32_t>(estimate);
}

std::string ScanCountdownText(const std::string& format, int32_t estimate) {
  if (estimate < 0) return FormatText(format, {std::string("--"), std::string("--"), std::string("--")});
  // 3725 seconds become 01, 02 and 05; from 360000 on, all three show 99.
  int32_t hours = estimate / 3600, minutes = (estimate / 60) % 60, seconds = estimate % 60;
  if (hours >= 100) hours = minutes = seconds = 99;
  auto two = [](int32_t value) { return (value < 10 ? "0" : "") + std::to_string(value); };
  return FormatText(format, {two(hours), two(minutes), two(seconds)});
}

std::string DiskCaption(const DiskCaptionParts& parts) {
  std::string kind;
  // toupper is undefined for negative values other than EOF, which bytes above 127 become where
  // char is signed.
  for (char c : parts.kind) kind += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Without a kind, physicalDiskText takes its place and the free size is left out.
  return parts.kind.empty() ? FormatText("[%@]%@ %@", {parts.name, parts.physicalDiskText, parts.allSize})
                            : FormatText("[%@]%@ %@/%@", {parts.name, kind, parts.freeSize, parts.allSize});
}
