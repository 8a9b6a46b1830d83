/*
 * Lays out a BMP's headers and grey palette from the asked dimensions, then repeats `fill`, which
 * must not be empty if bytes are due, up to `fileBytes`.
 */
#include "HostileMakers.h"

std::vector<uint8_t> BmpCutAt(uint32_t width, uint32_t height, uint16_t bits, uint32_t compression,
                              const std::vector<uint8_t>& fill, uint64_t fileBytes) {
  const uint32_t colours = bits <= 8 ? 1u << bits : 0;
  const uint32_t pixelsAt = 14 + 40 + colours * 4;
  // Rows are padded to 4 bytes: 5200 pixels of 1 bit take 652.
  const uint64_t rows = (uint64_t{width} * bits + 31) / 32 * 4 * height;
  // What the header claims: all its rows (run-length pixels: the bytes there are).
  const uint64_t claimed = compression == 0 ? pixelsAt + rows : fileBytes;
  std::vector<uint8_t> out(pixelsAt, 0);
  out[0] = 'B', out[1] = 'M';
  PutLe(out, 2, claimed > UINT32_MAX ? UINT32_MAX : claimed, 4);
  PutLe(out, 10, pixelsAt, 4);
  PutLe(out, 14, 40, 4);
  PutLe(out, 18, width, 4);
  PutLe(out, 22, height, 4);
  PutLe(out, 26, 1, 2);
  PutLe(out, 28, bits, 2);
  PutLe(out, 30, compression, 4);
  // Zero when the size passes 32 bits, or wraps because a run-length `fileBytes` is below
  // `pixelsAt`.
  PutLe(out, 34, claimed - pixelsAt > UINT32_MAX ? 0 : claimed - pixelsAt, 4);
  PutLe(out, 46, colours, 4);
  for (uint32_t k = 0; k < colours; ++k) {
    // Sixteen colours step by 17, from 0 to 255.
    const auto grey = static_cast<uint8_t>(k * 255 / (colours - 1));
    out[54 + 4 * k] = out[55 + 4 * k] = out[56 + 4 * k] = grey;
  }
  while (out.size() < fileBytes) out.push_back(fill[(out.size() - pixelsAt) % fill.size()]);
  return out;
}
