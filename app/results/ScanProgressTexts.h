#pragma once
// The texts of the results page's progress strip and disk line.

#include <cstdint>
#include <string>

// The percentage label: the format filled with percent ÷ maximum × 100 (single precision; 0
// while the maximum is 0) and "%".
std::string ScanProgressText(const std::string& format, double fProgress, double fProgressMax);

// Seconds left: elapsed ÷ p × (100 − p) with p the percentage, cut toward zero; 0 when that is
// below 1; kNoEstimate while there is no rate yet (no time or no progress: not finite), while the
// disk does not answer (nothing moves: the figures give no rate), or when the estimate is beyond
// 32 bits.
inline constexpr int32_t kNoEstimate = -1;
int32_t ScanRemainingSeconds(int32_t scanTimeSeconds, double fProgress, double fProgressMax, bool diskSilent = false);

// The countdown label: the format filled with hours, minutes and seconds texts ("0%d" below
// 10); 100 hours or more show 99 in all three; "--" in all three without an estimate, so a scan
// that has just begun does not look finished.
std::string ScanCountdownText(const std::string& format, int32_t estimate);

// The disk line of the prompt bar, "[NAME]KIND free/size": one left-to-right order in every
// language (a right-to-left page shows it as a left-to-right run).
struct DiskCaptionParts {
  std::string name, kind, freeSize, allSize, physicalDiskText;
};
std::string DiskCaption(const DiskCaptionParts& parts);
