#include "NSShownListFilter.h"

#include "NSStringMyExtensions.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace {

bool KeepSize(uint64_t size, int64_t code) {
  struct Range { uint64_t low, high; };
  static constexpr std::array<Range, 8> kRanges{{{0, 1000000},
                                                 {1000001, 99999999},
                                                 {100000001, 499999999},
                                                 {500000001, 999999999},
                                                 {1000000001, 1999999999},
                                                 {2000000001, 2999999999},
                                                 {3000000001, 4999999999},
                                                 {5000000001, UINT64_MAX}}};
  if (code < 2 || code > 9) return true;
  const Range& range = kRanges[static_cast<size_t>(code - 2)];
  return size >= range.low && size <= range.high;
}

bool KeepTime(double milliseconds, int64_t code, int64_t now) {
  static constexpr std::array<int64_t, 7> kSpans{86400, 259200, 604800, 1209600, 2592000, 5184000, 7776000};
  const double seconds = milliseconds / 1000.0;
  if (code >= 1 && code <= 7) return seconds + static_cast<double>(kSpans[static_cast<size_t>(code - 1)]) >= now;
  if (code == 8) return static_cast<double>(now) > seconds + 7776000.0;
  return true;
}

bool Matches(const NSFileData& file, const std::string& search) {
  if (search.empty()) return true;
  if (file.FileName() && file.FileName()->find(search) != std::string::npos) return true;
  return file.FilePath() && file.FilePath()->find(search) != std::string::npos;
}

std::string NameOf(const NSFileData& file) { return file.FileName().value_or(""); }
std::string PathOf(const NSFileData& file) { return file.FilePath().value_or(""); }

}  // namespace

int CompareNaturally(const std::string& left, const std::string& right) {
  size_t i = 0, j = 0;
  while (i < left.size() && j < right.size()) {
    const bool leftDigit = std::isdigit(static_cast<unsigned char>(left[i]));
    const bool rightDigit = std::isdigit(static_cast<unsigned char>(right[j]));
    if (leftDigit && rightDigit) {
      size_t leftEnd = i, rightEnd = j;
      while (leftEnd < left.size() && left[leftEnd] == '0') ++leftEnd;
      while (rightEnd < right.size() && right[rightEnd] == '0') ++rightEnd;
      size_t leftStart = leftEnd, rightStart = rightEnd;
      while (leftEnd < left.size() && std::isdigit(static_cast<unsigned char>(left[leftEnd]))) ++leftEnd;
      while (rightEnd < right.size() && std::isdigit(static_cast<unsigned char>(right[rightEnd]))) ++rightEnd;
      const size_t leftLength = leftEnd - leftStart, rightLength = rightEnd - rightStart;
      if (leftLength != rightLength) return leftLength < rightLength ? -1 : 1;
      int order = left.compare(leftStart, leftLength, right, rightStart, rightLength);
      if (order != 0) return order < 0 ? -1 : 1;
      i = leftEnd;
      j = rightEnd;
      continue;
    }
    if (left[i] != right[j]) return static_cast<unsigned char>(left[i]) < static_cast<unsigned char>(right[j]) ? -1 : 1;
    ++i;
    ++j;
  }
  if (i == left.size() && j == right.size()) return 0;
  return i == left.size() ? -1 : 1;
}

NSFileList FilterShownList(const NSFileList& nodeFiles, const NSShownListCodes& codes, int64_t nowSeconds) {
  NSFileList shown;
  shown.reserve(nodeFiles.size());
  for (const NSFileDataPtr& file : nodeFiles) {
    if (!file || !Matches(*file, codes.search)) continue;
    if (!KeepSize(file->FileSize(), codes.sizeCode)) continue;
    if (!KeepTime(file->FileTime(), codes.timeCode, nowSeconds)) continue;
    shown.push_back(file);
  }
  auto sortBy = [&shown](auto less) { std::stable_sort(shown.begin(), shown.end(), less); };
  switch (codes.sortCode) {
    case 1: sortBy([](const auto& a, const auto& b) { return CompareNaturally(NameOf(*a), NameOf(*b)) < 0; }); break;
    case 2: sortBy([](const auto& a, const auto& b) { return CompareNaturally(NameOf(*a), NameOf(*b)) > 0; }); break;
    case 3: sortBy([](const auto& a, const auto& b) { return a->FileSize() < b->FileSize(); }); break;
    case 4: sortBy([](const auto& a, const auto& b) { return a->FileSize() > b->FileSize(); }); break;
    case 5:
    case 6: {
      const bool ascending = codes.sortCode == 5;
      sortBy([ascending](const auto& a, const auto& b) {
        const std::string left = MyExtensions::Suffix(NameOf(*a)), right = MyExtensions::Suffix(NameOf(*b));
        return ascending ? left < right : left > right;
      });
      break;
    }
    case 7: sortBy([](const auto& a, const auto& b) { return PathOf(*a) < PathOf(*b); }); break;
    case 8: sortBy([](const auto& a, const auto& b) { return PathOf(*a) > PathOf(*b); }); break;
    case 9: sortBy([](const auto& a, const auto& b) { return a->FileTime() > b->FileTime(); }); break;
    case 10: sortBy([](const auto& a, const auto& b) { return a->FileTime() < b->FileTime(); }); break;
    default: break;
  }
  return shown;
}
