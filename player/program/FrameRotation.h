#pragma once
// A video's display rotation: the quarter turns its frames take to stand upright, as its display
// matrix (an MP4's track matrix, as phones write it) or an older file's "rotate" tag says. A
// frame is scaled at its coded orientation, then turned into the unit the parent is handed.

#include <cstdint>
#include <vector>

struct AVStream;

class FrameRotation {
 public:
  FrameRotation() = default;
  // The stream's turn; none for a matrix that is no whole quarter turn (or mirrors).
  explicit FrameRotation(const AVStream* stream);

  // Coded sides to upright ones and back: swapped by a quarter turn.
  void Turn(uint32_t& width, uint32_t& height) const;
  // Where the scaler writes a frame shown at `width` x `height` upright: `out` itself when it
  // takes no turn, else a buffer of this object's (nullptr when it cannot be had).
  uint8_t* ScaledInto(uint8_t* out, uint32_t width, uint32_t height);
  // Turns the frame ScaledInto took, of `width` x `height` upright 32-bit pixels, into `out`.
  void Upright(uint8_t* out, uint32_t width, uint32_t height) const;

 private:
  int degrees_ = 0;  // clockwise: 0, 90, 180 or 270
  std::vector<uint32_t> scaled_;
};
