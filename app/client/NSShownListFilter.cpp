#include "NSShownListFilter.h"

#include "NSStringMyExtensions.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace {

struct SizeRange {
  uint64_t low, high;
};
// Codes 2..9.
constexpr std::array<SizeRange, 8> kSizeRanges{{{0, 1000000},
                                                {1000001, 100000000},
                                                {100000001, 500000000},
                                                {500000001, 1000000000},
                                                {1000000001, 2000000000},
                                                {2000000001, 3000000000},
                                                {3000000001, 5000000000},
                                                {5000000001, std::numeric_limits<uint64_t>::max()}}};

// Codes 1..7, in seconds.
constexpr std::array<int64_t, 7> kTimeSpans{86400, 259200, 604800, 1209600, 2592000, 5184000, 7776000};
constexpr int64_t kOlderSpan = 7776000;

bool Contains(const std::optional<std::string>& text, const std::string& part) {
  return text && text->find(part) != std::string::npos;
}

template <class Keep>
NSFileList KeepWhere(const NSFileList& files, Keep keep) {
  NSFileList kept;
  kept.reserve(files.size());
  for (const NSFileDataPtr& file : files)
    if (file && keep(*file)) kept.push_back(file);
  return kept;
}

std::string_view ViewOf(const std::optional<std::string>& text) {
  return text ? std::string_view(*text) : std::string_view();
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Sorts by a key computed once per file; stable, so equal keys keep the input order.
template <class Key, class MakeKey, class Less>
NSFileList SortByKey(const NSFileList& files, MakeKey makeKey, Less less) {
  struct Entry {
    Key key;
    const NSFileDataPtr* file;
  };
  std::vector<Entry> entries;
  entries.reserve(files.size());
  for (const NSFileDataPtr& file : files) entries.push_back({file ? makeKey(*file) : Key{}, &file});
  std::stable_sort(entries.begin(), entries.end(), [&less](const Entry& a, const Entry& b) { return less(a.key, b.key); });
  NSFileList sorted;
  sorted.reserve(files.size());
  for (const Entry& entry : entries) sorted.push_back(*entry.file);
  return sorted;
}

template <class Key, class MakeKey>
NSFileList SortNaturally(const NSFileList& files, MakeKey makeKey, bool ascending) {
  return SortByKey<Key>(files, makeKey, [ascending](const Key& a, const Key& b) {
    const int order = CompareNaturally(a, b);
    return ascending ? order < 0 : order > 0;
  });
}

template <class MakeKey>
NSFileList SortNumerically(const NSFileList& files, MakeKey makeKey, bool ascending) {
  using Key = decltype(makeKey(std::declval<const NSFileData&>()));
  return SortByKey<Key>(files, makeKey, [ascending](Key a, Key b) { return ascending ? a < b : b < a; });
}

}  // namespace

int CompareNaturally(std::string_view left, std::string_view right) {
  size_t i = 0, j = 0;
  while (i < left.size() && j < right.size()) {
    if (IsDigit(left[i]) && IsDigit(right[j])) {
      // Compare the two runs by value: skip leading zeros, then the longer run is larger, then
      // the digits decide.
      while (i < left.size() && left[i] == '0') ++i;
      while (j < right.size() && right[j] == '0') ++j;
      const size_t leftStart = i, rightStart = j;
      while (i < left.size() && IsDigit(left[i])) ++i;
      while (j < right.size() && IsDigit(right[j])) ++j;
      const size_t leftLength = i - leftStart, rightLength = j - rightStart;
      if (leftLength != rightLength) return leftLength < rightLength ? -1 : 1;
      const int order = left.substr(leftStart, leftLength).compare(right.substr(rightStart, rightLength));
      if (order != 0) return order < 0 ? -1 : 1;
      continue;
    }
    if (left[i] != right[j]) return static_cast<unsigned char>(left[i]) < static_cast<unsigned char>(right[j]) ? -1 : 1;
    ++i;
    ++j;
  }
  if (i == left.size() && j == right.size()) return 0;
  return i == left.size() ? -1 : 1;
}

NSFileList SearchFile(const NSFileList& files, const std::string& text) {
  if (text.empty()) return files;
  return KeepWhere(files, [&text](const NSFileData& file) {
    return Contains(file.FileName(), text) || Contains(file.FilePath(), text);
  });
}

NSFileList FilterSize(const NSFileList& files, ResultSizeFilter code) {
  if (code < 2 || code > 9) return files;
  const SizeRange range = kSizeRanges[static_cast<size_t>(code - 2)];
  return KeepWhere(files, [range](const NSFileData& file) {
    const uint64_t size = file.FileSize();
    return size >= range.low && size <= range.high;
  });
}

NSFileList FilterTime(const NSFileList& files, ResultTimeFilter code, int64_t nowSeconds) {
  if (code < 1 || code > 8) return files;
  const double now = static_cast<double>(nowSeconds);
  if (code == 8)
    return KeepWhere(files, [now](const NSFileData& file) { return now > file.FileTime() / 1000.0 + kOlderSpan; });
  const double span = static_cast<double>(kTimeSpans[static_cast<size_t>(code - 1)]);
  return KeepWhere(files, [now, span](const NSFileData& file) { return file.FileTime() / 1000.0 + span >= now; });
}

NSFileList Sort(const NSFileList& files, ResultSortOrder code) {
  switch (code) {
    case 1:
    case 2:
      return SortNaturally<std::string_view>(
          files, [](const NSFileData& file) { return ViewOf(file.FileName()); }, code == 1);
    case 3:
    case 4:
      return SortNumerically(files, [](const NSFileData& file) { return file.FileSize(); }, code == 3);
    case 5:
    case 6:
      return SortNaturally<std::string>(
          files, [](const NSFileData& file) { return MyExtensions::Suffix(ViewOf(file.FileName())); }, code == 5);
    case 7:
    case 8:
      return SortNaturally<std::string_view>(
          files, [](const NSFileData& file) { return ViewOf(file.FilePath()); }, code == 7);
    case 9:
    case 10:
      // A time that is no number sorts as 1970, so the order stays strict and weak.
      return SortNumerically(
          files, [](const NSFileData& file) { return std::isnan(file.FileTime()) ? 0.0 : file.FileTime(); },
          code == 10);
    default:
      return files;
  }
}

NSFileList FilterShownList(const NSFileList& nodeFiles, const NSShownListCodes& codes, int64_t nowSeconds) {
  NSFileList shown = SearchFile(nodeFiles, codes.search);
  shown = FilterSize(shown, codes.sizeCode);
  shown = FilterTime(shown, codes.timeCode, nowSeconds);
  return Sort(shown, codes.sortCode);
}
