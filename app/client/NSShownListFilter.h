#pragma once
// The rebuild of the shown list: a node's files kept by search text, size range and time range,
// then ordered by the sort code. Pure; the caller holds whatever lock guards the input.

#include "NSFileData.h"

#include <cstdint>
#include <string>

struct NSShownListCodes {
  std::string search;     // matched in the name, else in the folder path; letter case counts
  int64_t sizeCode = 0;   // 2..9, else every size
  int64_t timeCode = 0;   // 1..8, else every time
  int64_t sortCode = 0;   // 1..10, else the node's order
};

NSFileList FilterShownList(const NSFileList& nodeFiles, const NSShownListCodes& codes, int64_t nowSeconds);

// Name order with runs of digits compared by value ("a2" before "a10").
int CompareNaturally(const std::string& left, const std::string& right);
