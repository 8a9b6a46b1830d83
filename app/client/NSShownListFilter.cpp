#include "NSShownListFilter.h"

#include "NSStringMyExtensions.h"
#include "ParallelParts.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <unordered_map>
#include <utility>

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

bool Contains(NSFileText text, const std::string& part) {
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

std::string_view ViewOf(NSFileText text) {
  return text ? std::string_view(*text) : std::string_view();
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Whether a code changes the list at all; any other code keeps it as it is.
bool SizeCodeFilters(ResultSizeFilter code) { return code >= 2 && code <= 9; }
bool TimeCodeFilters(ResultTimeFilter code) { return code >= 1 && code <= 8; }
bool SortCodeSorts(ResultSortOrder code) { return code >= 1 && code <= 10; }

// The files in the order given, copied side by side.
template <class IndexAt>
NSFileList Gather(const NSFileList& files, IndexAt indexAt) {
  NSFileList sorted(files.size());
  parallel_parts::ForEachPart(files.size(), [&](size_t, size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) sorted[i] = files[indexAt(i)];
  });
  return sorted;
}

// Sorts by a key computed once per file. Equal keys keep the input order: the position breaks
// ties, which makes a plain sort stable (and faster than a merging one).
template <class Key, class Less>
NSFileList SortByKeys(const NSFileList& files, std::vector<Key> keys, Less less) {
  std::vector<size_t> order(files.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  parallel_parts::Sort(order, [&keys, &less](size_t a, size_t b) {
    if (less(keys[a], keys[b])) return true;
    if (less(keys[b], keys[a])) return false;
    return a < b;
  });
  return Gather(files, [&order](size_t i) { return order[i]; });
}

template <class MakeKey>
auto KeysOf(const NSFileList& files, MakeKey makeKey) {
  using Key = decltype(makeKey(std::declval<const NSFileData&>()));
  std::vector<Key> keys(files.size());
  parallel_parts::ForEachPart(files.size(), [&](size_t, size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) keys[i] = files[i] ? makeKey(*files[i]) : Key{};
  });
  return keys;
}

// Texts compared naturally: their sort keys side by side in one block per part, compared as
// bytes. Each entry carries 8 bytes of its key past the prefix all keys share, so most
// comparisons are one integer comparison that touches no text.
template <class MakeText>
NSFileList SortNaturally(const NSFileList& files, MakeText makeText, bool ascending) {
  const size_t parts = parallel_parts::PartCount(files.size());
  std::vector<std::string> blocks(parts);
  std::vector<std::string_view> keys(files.size());
  parallel_parts::ForEachPart(files.size(), parts, [&](size_t part, size_t begin, size_t end) {
    std::string& block = blocks[part];
    std::vector<size_t> starts;
    starts.reserve(end - begin + 1);
    for (size_t i = begin; i < end; ++i) {
      starts.push_back(block.size());
      if (files[i]) AppendNaturalSortKey(makeText(*files[i]), block);
    }
    starts.push_back(block.size());
    for (size_t i = begin; i < end; ++i)
      keys[i] = std::string_view(block).substr(starts[i - begin], starts[i - begin + 1] - starts[i - begin]);
  });
  size_t shared = keys.empty() ? 0 : keys.front().size();
  for (std::string_view key : keys) {
    shared = std::min(shared, key.size());
    while (shared > 0 && key.compare(0, shared, keys.front(), 0, shared) != 0) --shared;
  }
  struct Entry {
    uint64_t head;  // the 8 key bytes after the shared prefix, big-endian, zero-padded
    size_t index;
  };
  std::vector<Entry> entries(keys.size());
  parallel_parts::ForEachPart(keys.size(), parts, [&](size_t, size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) {
      uint64_t head = 0;
      for (size_t at = shared; at < shared + 8; ++at)
        head = (head << 8) | (at < keys[i].size() ? static_cast<unsigned char>(keys[i][at]) : 0u);
      entries[i] = {head, i};
    }
  });
  parallel_parts::Sort(entries, [&keys, ascending](const Entry& a, const Entry& b) {
    if (a.head != b.head) return ascending ? a.head < b.head : b.head < a.head;
    const int order = keys[a.index].compare(keys[b.index]);
    if (order != 0) return ascending ? order < 0 : order > 0;
    return a.index < b.index;
  });
  return Gather(files, [&entries](size_t i) { return entries[i].index; });
}

struct TextHash {
  using is_transparent = void;
  size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
};
using GroupMap = std::unordered_map<std::string, uint32_t, TextHash, std::equal_to<>>;

// Texts shared by many files (extensions, folders) compared naturally: each distinct text is
// numbered once and ranked once, then the files are laid out by rank in one counting pass, which
// keeps the input order within a rank. Distinct texts with equal keys ("a1", "a01") rank by
// their bytes, so the order of the groups is one whatever order the files came in.
template <class MakeText>
NSFileList SortGrouped(const NSFileList& files, MakeText makeText, bool ascending) {
  using Text = decltype(makeText(std::declval<const NSFileData&>()));
  auto textOf = [&makeText](const NSFileDataPtr& file) { return file ? makeText(*file) : Text{}; };
  const size_t parts = parallel_parts::PartCount(files.size());
  // Each text is numbered by the part its hash picks, so no two parts meet the same text and
  // no join of their numbers is needed.
  std::vector<size_t> owners(files.size());
  parallel_parts::ForEachPart(files.size(), parts, [&](size_t, size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) owners[i] = TextHash()(std::string_view(textOf(files[i]))) % parts;
  });
  std::vector<GroupMap> owned(parts);
  std::vector<uint32_t> groups(files.size());
  parallel_parts::ForEachPart(parts, parts, [&](size_t owner, size_t, size_t) {
    GroupMap& groupOf = owned[owner];
    for (size_t i = 0; i < files.size(); ++i) {
      if (owners[i] != owner) continue;
      const Text text = textOf(files[i]);
      auto found = groupOf.find(std::string_view(text));
      if (found == groupOf.end())
        found = groupOf.emplace(std::string(text), static_cast<uint32_t>(groupOf.size())).first;
      groups[i] = found->second;
    }
  });
  std::vector<size_t> firstOf(parts + 1, 0);
  for (size_t owner = 0; owner < parts; ++owner) firstOf[owner + 1] = firstOf[owner] + owned[owner].size();
  std::vector<std::string_view> distinct(firstOf[parts]);
  for (size_t owner = 0; owner < parts; ++owner)
    for (const auto& [text, number] : owned[owner]) distinct[firstOf[owner] + number] = text;
  // How many files of each group each part of the list holds.
  std::vector<std::vector<size_t>> counts(parts, std::vector<size_t>(distinct.size(), 0));
  parallel_parts::ForEachPart(files.size(), parts, [&](size_t part, size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) ++counts[part][groups[i] += static_cast<uint32_t>(firstOf[owners[i]])];
  });
  // Ranks: many thousands of folders are worth the threads too.
  constexpr size_t kMinTexts = 4096;
  std::vector<std::string> keys(distinct.size());
  parallel_parts::ForEachPart(distinct.size(), parallel_parts::PartCount(distinct.size(), kMinTexts),
                              [&](size_t, size_t begin, size_t end) {
                                for (size_t g = begin; g < end; ++g) keys[g] = NaturalSortKey(distinct[g]);
                              });
  std::vector<uint32_t> byKey(distinct.size());
  for (uint32_t g = 0; g < byKey.size(); ++g) byKey[g] = g;
  parallel_parts::Sort(
      byKey,
      [&keys, &distinct, ascending](uint32_t a, uint32_t b) {
        const int order = keys[a] != keys[b] ? keys[a].compare(keys[b]) : distinct[a].compare(distinct[b]);
        return ascending ? order < 0 : order > 0;
      },
      kMinTexts);
  // Where each part's files of each group go in the result: groups by rank, within a group the
  // parts in order, so every file keeps its place among its group's files.
  size_t at = 0;
  for (uint32_t g : byKey)
    for (size_t part = 0; part < parts; ++part) at += std::exchange(counts[part][g], at);
  NSFileList sorted(files.size());
  parallel_parts::ForEachPart(files.size(), parts, [&](size_t part, size_t begin, size_t end) {
    std::vector<size_t>& placed = counts[part];
    for (size_t i = begin; i < end; ++i) sorted[placed[groups[i]]++] = files[i];
  });
  return sorted;
}

template <class MakeKey>
NSFileList SortNumerically(const NSFileList& files, MakeKey makeKey, bool ascending) {
  return SortByKeys(files, KeysOf(files, makeKey), [ascending](auto a, auto b) { return ascending ? a < b : b < a; });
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

void AppendNaturalSortKey(std::string_view text, std::string& key) {
  for (size_t i = 0; i < text.size();) {
    if (!IsDigit(text[i])) {
      key += text[i++];
      continue;
    }
    while (i < text.size() && text[i] == '0') ++i;
    const size_t start = i;
    while (i < text.size() && IsDigit(text[i])) ++i;
    const auto length = static_cast<uint32_t>(std::min<size_t>(i - start, UINT32_MAX));
    key += '0';
    for (int shift = 24; shift >= 0; shift -= 8) key += static_cast<char>((length >> shift) & 0xFF);
    key.append(text.substr(start, i - start));
  }
}

std::string NaturalSortKey(std::string_view text) {
  std::string key;
  key.reserve(text.size() + 8);
  AppendNaturalSortKey(text, key);
  return key;
}

NSFileList SearchFile(const NSFileList& files, const std::string& text) {
  if (text.empty()) return files;
  return KeepWhere(files, [&text](const NSFileData& file) {
    return Contains(file.FileName(), text) || Contains(file.FilePath(), text);
  });
}

NSFileList FilterSize(const NSFileList& files, ResultSizeFilter code) {
  if (!SizeCodeFilters(code)) return files;
  const SizeRange range = kSizeRanges[static_cast<size_t>(code - 2)];
  return KeepWhere(files, [range](const NSFileData& file) {
    const uint64_t size = file.FileSize();
    return size >= range.low && size <= range.high;
  });
}

NSFileList FilterTime(const NSFileList& files, ResultTimeFilter code, int64_t nowSeconds) {
  if (!TimeCodeFilters(code)) return files;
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
      return SortNaturally(
          files, [](const NSFileData& file) { return ViewOf(file.FileName()); }, code == 1);
    case 3:
    case 4:
      return SortNumerically(
          files, [](const NSFileData& file) { return file.FileSize(); }, code == 3);
    case 5:
    case 6:
      return SortGrouped(
          files, [](const NSFileData& file) { return MyExtensions::Suffix(ViewOf(file.FileName())); }, code == 5);
    case 7:
    case 8:
      return SortGrouped(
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
  // Only the stages that change something make a list: each copy of a million shared files
  // costs tens of milliseconds.
  std::optional<NSFileList> kept;
  auto current = [&]() -> const NSFileList& { return kept ? *kept : nodeFiles; };
  if (!codes.search.empty()) kept = SearchFile(current(), codes.search);
  if (SizeCodeFilters(codes.sizeCode)) kept = FilterSize(current(), codes.sizeCode);
  if (TimeCodeFilters(codes.timeCode)) kept = FilterTime(current(), codes.timeCode, nowSeconds);
  if (SortCodeSorts(codes.sortCode)) return Sort(current(), codes.sortCode);
  return kept ? std::move(*kept) : nodeFiles;
}
