#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

// One character of a UTF-8 text: where it starts, how many bytes it has, how many UTF-16
// units it would take, and how wide it shows (2 for three-byte and four-byte characters, so
// CJK text and surrogate pairs count as wide and a pair is never split).
struct Utf8Character {
  size_t offset = 0;
  size_t length = 1;
  size_t utf16Units = 1;
  int displayWidth = 1;
};

// Invalid bytes become one-byte characters of width 1.
std::vector<Utf8Character> SplitUtf8(std::string_view text);
