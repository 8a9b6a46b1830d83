#pragma once
// The rebuild of the shown list in four stages, always in this order: name search, size range,
// time range, sort. Each stage returns a new list and never changes its input; the caller holds
// whatever lock guards the input.

#include "NSFileData.h"

#include <cstdint>
#include <string>
#include <string_view>

// Size filter codes (inclusive byte ranges; each round bound belongs to the lower range, so the
// ranges meet without a gap): 2 up to 1,000,000; 3 up to 100,000,000; 4 up to 500,000,000;
// 5 up to 1,000,000,000; 6 up to 2,000,000,000; 7 up to 3,000,000,000; 8 up to 5,000,000,000;
// 9 above. Any other code keeps every size.
using ResultSizeFilter = int64_t;
// Time filter codes: 1..7 dated within the last 1, 3, 7, 14, 30, 60, 90 days (a future date
// passes); 8 older than 90 days. Any other code keeps every time. 7 and 8 split every list.
using ResultTimeFilter = int64_t;
// Sort codes: 1/2 name, 3/4 size (smaller, larger first), 5/6 extension, 7/8 folder path (ascending,
// descending), 9 newest first, 10 oldest first. Any other code keeps the node's order. Files with
// equal keys keep their relative order; two extensions or folders whose keys are equal ("d7",
// "d07") rank by their bytes. A long list is sorted by a few threads, to the same order.
using ResultSortOrder = int64_t;

struct NSShownListCodes {
  std::string search;  // matched in the name, else in the folder path; letter case counts
  ResultSizeFilter sizeCode = 0;
  ResultTimeFilter timeCode = 0;
  ResultSortOrder sortCode = 0;
};

// Files whose name, or failing that whose folder path, contains the text; all for an empty text.
NSFileList SearchFile(const NSFileList& files, const std::string& text);
NSFileList FilterSize(const NSFileList& files, ResultSizeFilter code);
// `nowSeconds` is read once by the caller for the whole pass.
NSFileList FilterTime(const NSFileList& files, ResultTimeFilter code, int64_t nowSeconds);
NSFileList Sort(const NSFileList& files, ResultSortOrder code);

// The four stages in order.
NSFileList FilterShownList(const NSFileList& nodeFiles, const NSShownListCodes& codes, int64_t nowSeconds);

// Byte order with runs of decimal digits compared by value ("a2" before "a10"); letter case
// counts. A strict weak order: texts that differ only in leading zeros compare equal.
int CompareNaturally(std::string_view left, std::string_view right);
// A text whose plain byte order is the order of CompareNaturally: each run of digits becomes '0',
// its length without leading zeros (4 bytes, big-endian) and those digits. Sorting by these keys
// costs one memcmp per comparison.
std::string NaturalSortKey(std::string_view text);
// The same key appended to `key`.
void AppendNaturalSortKey(std::string_view text, std::string& key);
