#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

// Finds the first `pattern` that lies wholly in [from, limit) of a file's bytes (CFileBytes or
// CMemoryBytes), reading them a chunk at a time. Answers its offset from the file's first byte.
template <class Bytes>
std::optional<uint64_t> FindBytes(Bytes& file, uint64_t from, uint64_t limit, const void* pattern, size_t length) {
  constexpr size_t kChunk = 65536;
  if (length == 0 || length > kChunk || limit < from || limit - from < length) return std::nullopt;
  std::vector<uint8_t> chunk(kChunk);
  const auto* wanted = static_cast<const uint8_t*>(pattern);
  for (uint64_t at = from; limit - at >= length;) {
    const size_t take = static_cast<size_t>(std::min<uint64_t>(kChunk, limit - at));
    file.Copy(at, chunk.data(), take);
    const auto end = chunk.begin() + static_cast<std::ptrdiff_t>(take);
    const auto hit = std::search(chunk.begin(), end, wanted, wanted + length);
    if (hit != end) return at + static_cast<uint64_t>(hit - chunk.begin());
    // The next chunk starts early enough to catch a pattern split between the two.
    at += take - (length - 1);
  }
  return std::nullopt;
}
