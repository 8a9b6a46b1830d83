/*
 * The vector stays with the caller: StartPlayerOn passes on its size and a reader that refers to
 * it.
 */
#pragma once
// A fixture's bytes held in memory and served to a player as its parent serves them.
#include "MediaPlayerProcess.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

// A file that cannot be opened gives an empty vector, not an error, so a test may need to check
// for that.
inline std::vector<uint8_t> FixtureBytes(const std::string& name) {
  std::ifstream in(std::string(MIRENDALE_FIXTURE_DIR) + "/" + name, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The bytes must outlive the player.
inline MediaPlayerProcess::ByteReader ServedFrom(const std::vector<uint8_t>& bytes) {
  return [&bytes](uint64_t offset, uint8_t* into, uint32_t length) -> int64_t {
    // Reading at or past the end gives 0, and keeps the subtraction below from wrapping. With 10
    // bytes, offset 8 and length 4, 2 bytes are copied.
    if (offset >= bytes.size()) return 0;
    const uint64_t count = std::min<uint64_t>(length, bytes.size() - offset);
    std::memcpy(into, bytes.data() + offset, count);
    return static_cast<int64_t>(count);
  };
}

inline std::unique_ptr<MediaPlayerProcess> StartPlayerOn(const std::vector<uint8_t>& bytes,
                                                         const std::string& program = {}) {
  MediaPlayerProcess::Options options;
  options.size = bytes.size();
  options.program = program;
  return MediaPlayerProcess::Start(options, ServedFrom(bytes));
}
