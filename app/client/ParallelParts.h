#pragma once
// Work over a million found files split among a few threads: each part is a run of whole
// indices, the parts are joined before these return, and the results equal a single thread's.

#include <algorithm>
#include <cstddef>
#include <thread>
#include <vector>

namespace parallel_parts {

// Below this many items a thread costs more than it saves.
inline constexpr size_t kMinPart = 65536;

inline size_t PartCount(size_t items, size_t minPart = kMinPart) {
  const size_t threads = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 8);
  return std::clamp<size_t>(items / minPart, 1, threads);
}

// Calls work(part, begin, end) for each part of [0, items); part 0 on the calling thread.
template <class Work>
void ForEachPart(size_t items, size_t parts, Work work) {
  std::vector<std::thread> threads;
  threads.reserve(parts);
  for (size_t part = 1; part < parts; ++part)
    threads.emplace_back([&work, part, items, parts] { work(part, items * part / parts, items * (part + 1) / parts); });
  work(size_t{0}, size_t{0}, items / parts);
  for (std::thread& thread : threads) thread.join();
}

template <class Work>
void ForEachPart(size_t items, Work work) {
  ForEachPart(items, PartCount(items), work);
}

// Sorts by a strict total order (ties broken by the caller, so the result is the one order):
// each part sorted on its own thread, then the runs merged pairwise, a round's merges side by side.
template <class T, class Less>
void Sort(std::vector<T>& items, Less less, size_t minPart = kMinPart) {
  const size_t parts = PartCount(items.size(), minPart);
  if (parts == 1) {
    std::sort(items.begin(), items.end(), less);
    return;
  }
  std::vector<size_t> bounds(parts + 1);
  for (size_t part = 0; part <= parts; ++part) bounds[part] = items.size() * part / parts;
  ForEachPart(items.size(), parts, [&](size_t, size_t begin, size_t end) {
    std::sort(items.begin() + static_cast<std::ptrdiff_t>(begin), items.begin() + static_cast<std::ptrdiff_t>(end), less);
  });
  std::vector<T> merged(items.size());
  while (bounds.size() > 2) {
    const size_t pairs = (bounds.size() - 1) / 2;
    std::vector<std::thread> threads;
    auto mergePair = [&](size_t pair) {
      const auto at = [&](size_t bound) { return static_cast<std::ptrdiff_t>(bounds[bound]); };
      std::merge(items.begin() + at(2 * pair), items.begin() + at(2 * pair + 1), items.begin() + at(2 * pair + 1),
                 items.begin() + at(2 * pair + 2), merged.begin() + at(2 * pair), less);
    };
    for (size_t pair = 1; pair < pairs; ++pair) threads.emplace_back(mergePair, pair);
    mergePair(0);
    for (std::thread& thread : threads) thread.join();
    // An odd run out carries over unmerged.
    if ((bounds.size() - 1) % 2 == 1)
      std::copy(items.begin() + static_cast<std::ptrdiff_t>(bounds[bounds.size() - 2]), items.end(),
                merged.begin() + static_cast<std::ptrdiff_t>(bounds[bounds.size() - 2]));
    std::vector<size_t> next;
    for (size_t bound = 0; bound < bounds.size(); bound += 2) next.push_back(bounds[bound]);
    if (next.back() != items.size()) next.push_back(items.size());
    bounds = std::move(next);
    items.swap(merged);
  }
}

}  // namespace parallel_parts
