#pragma once
// The ceilings the service's reader tasks run under: a judgement reads at most a few mebibytes
// whatever the file claims, and a kept thumbnail reads the bytes it is given at most twice over.

#include <chrono>
#include <cstdint>

#include "PictureReader.h"

inline constexpr PictureReaderLimits kJudgeReaderLimits{uint64_t{64} << 20, std::chrono::seconds(5),
                                                        uint64_t{4} << 20};

inline PictureReaderLimits CompressReaderLimits(uint64_t size) {
  return {uint64_t{256} << 20, std::chrono::seconds(10), 2 * size + (uint64_t{16} << 20)};
}
