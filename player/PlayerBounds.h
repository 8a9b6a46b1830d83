#pragma once
// What a player's file may ask of it once its open has told its length, written once for the
// player, which holds itself to it, and its parent, which checks that it does.

#include <algorithm>
#include <cstdint>

namespace player_bounds {

inline constexpr int64_t kSecondUs = 1000000;
// A length past a week is taken as untold: no time here comes near overflowing.
inline constexpr int64_t kLongestLengthUs = int64_t{7} * 24 * 3600 * kSecondUs;

// The length a player's open reply tells: -1 when untold.
inline int64_t AnnouncedLengthUs(int64_t replyUs) { return replyUs >= 0 && replyUs <= kLongestLengthUs ? replyUs : -1; }

// A unit's latest time: the length and a half plus 2 s (a length estimated from the bit rate, the
// last samples), a day when the length is untold.
inline int64_t LatestUnitUs(int64_t lengthUs) {
  return lengthUs < 0 ? int64_t{24} * 3600 * kSecondUs : lengthUs + lengthUs / 2 + 2 * kSecondUs;
}

// The player's processor time, its threads together, in seconds: four times the length (a few
// plays and seeks), at least 30 s (a short sound's plays and its open), ten minutes when the
// length is untold. The kernel kills it a second past it.
inline int64_t ProcessorSeconds(int64_t lengthUs) {
  if (lengthUs < 0) return 600;
  return std::max<int64_t>(30, 4 * ((lengthUs + kSecondUs - 1) / kSecondUs));
}

}  // namespace player_bounds
