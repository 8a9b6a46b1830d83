#pragma once
// What a found picture's reader says of it, in words both programs share without linking any
// picture library: its format, and what becomes of it.

#include <cstdint>
#include <functional>

enum class PictureFormat { unknown, jpeg, png, bmp, gif, tiff, webp, pnm };

// Drawn, too large to show, no picture; unjudged for a format no header reader here reads (its
// decoder judges it). The service answers anything but draw with the header's bytes only.
enum class PictureVerdict { draw, tooLarge, notPicture, unjudged };

// Copies up to `length` bytes at `offset` of the picture into `into`; answers how many it copied
// (fewer only at the picture's end or on a failed read).
using PictureByteReader = std::function<uint64_t(uint64_t offset, uint8_t* into, uint64_t length)>;
