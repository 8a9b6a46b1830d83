// WebPs written by hand: a lossless bitstream whose every code has a single symbol takes no bit a
// pixel, so its sides cost nothing; an animation's canvas is its own size, whatever its frames.
#include "HostileMakers.h"

#include <cstring>

namespace {

// Bits written least significant first, as a lossless bitstream reads them.
class BitsOut {
 public:
  void Put(uint32_t value, int count) {
    for (int k = 0; k < count; ++k, ++m_Bit) {
      if (m_Bit % 8 == 0) m_Bytes.push_back(0);
      if ((value >> k) & 1u) m_Bytes.back() |= static_cast<uint8_t>(1u << (m_Bit % 8));
    }
  }
  std::vector<uint8_t> Take() { return std::move(m_Bytes); }

 private:
  std::vector<uint8_t> m_Bytes;
  size_t m_Bit = 0;
};

void AppendText(std::vector<uint8_t>& out, const char* text) { out.insert(out.end(), text, text + std::strlen(text)); }

void AppendChunk(std::vector<uint8_t>& out, const char* fourcc, const std::vector<uint8_t>& payload) {
  AppendText(out, fourcc);
  AppendLe(out, payload.size(), 4);
  out.insert(out.end(), payload.begin(), payload.end());
  if (payload.size() % 2 != 0) out.push_back(0);
}

std::vector<uint8_t> Riff(const std::vector<uint8_t>& chunks) {
  std::vector<uint8_t> out;
  AppendText(out, "RIFF");
  AppendLe(out, 4 + chunks.size(), 4);
  AppendText(out, "WEBP");
  out.insert(out.end(), chunks.begin(), chunks.end());
  return out;
}

// The VP8L chunk's payload: no transform, no colour cache, one group of five codes of a single
// symbol each (green, red, blue, alpha, distance).
std::vector<uint8_t> OneColourBitstream(uint32_t width, uint32_t height, uint32_t rgba) {
  BitsOut bits;
  bits.Put(0x2F, 8);
  bits.Put(width - 1, 14), bits.Put(height - 1, 14);
  bits.Put(1, 1);  // alpha is used
  bits.Put(0, 3);  // version
  bits.Put(0, 1), bits.Put(0, 1), bits.Put(0, 1);
  const uint32_t symbols[5] = {(rgba >> 16) & 0xFF, rgba >> 24, (rgba >> 8) & 0xFF, rgba & 0xFF, 0};
  for (const uint32_t symbol : symbols) {
    bits.Put(1, 1);  // a simple code
    bits.Put(0, 1);  // of one symbol
    bits.Put(1, 1);  // written in eight bits
    bits.Put(symbol, 8);
  }
  return bits.Take();
}

std::vector<uint8_t> Chunk(const char* fourcc, const std::vector<uint8_t>& payload) {
  std::vector<uint8_t> out;
  AppendChunk(out, fourcc, payload);
  return out;
}

}  // namespace

std::vector<uint8_t> LosslessWebpOfOneColour(uint32_t width, uint32_t height, uint32_t rgba) {
  return Riff(Chunk("VP8L", OneColourBitstream(width, height, rgba)));
}

std::vector<uint8_t> AnimatedWebpOfSmallFrames(uint32_t canvas, uint32_t frames) {
  constexpr uint32_t kFrameSide = 16;
  std::vector<uint8_t> chunks;
  std::vector<uint8_t> vp8x = {0x12, 0, 0, 0};  // animation and alpha
  AppendLe(vp8x, canvas - 1, 3), AppendLe(vp8x, canvas - 1, 3);
  AppendChunk(chunks, "VP8X", vp8x);
  std::vector<uint8_t> anim;
  AppendLe(anim, 0xFFFFFFFF, 4), AppendLe(anim, 0, 2);
  AppendChunk(chunks, "ANIM", anim);
  for (uint32_t k = 0; k < frames; ++k) {
    // Frames down the diagonal, each of its own colour; offsets are stored halved.
    const uint32_t at = static_cast<uint32_t>(uint64_t{k} * (canvas - kFrameSide) / frames) / 2;
    std::vector<uint8_t> frame;
    AppendLe(frame, at, 3), AppendLe(frame, at, 3);
    AppendLe(frame, kFrameSide - 1, 3), AppendLe(frame, kFrameSide - 1, 3);
    AppendLe(frame, 10, 3);  // milliseconds
    frame.push_back(0);
    const std::vector<uint8_t> image =
        Chunk("VP8L", OneColourBitstream(kFrameSide, kFrameSide, 0xFF0000FF | (k % 256) << 8));
    frame.insert(frame.end(), image.begin(), image.end());
    AppendChunk(chunks, "ANMF", frame);
  }
  return Riff(chunks);
}
