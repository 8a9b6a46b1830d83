// Records whose header claims far more than is there: a GIF whose first frame lies past a comment
// of 16 MiB, a PSD (no reader here decodes one), an ICO and a TGA of huge sides.
#include "HostileMakers.h"

std::vector<uint8_t> GifAfterComment(uint32_t subBlocks) {
  std::vector<uint8_t> out = {'G', 'I', 'F', '8', '9', 'a'};
  AppendLe(out, 1, 2), AppendLe(out, 1, 2);
  out.insert(out.end(), {0x80, 0, 0});  // a global table of two colours
  out.insert(out.end(), {0, 0, 0, 255, 255, 255});
  out.insert(out.end(), {0x21, 0xFE});
  out.reserve(out.size() + size_t{subBlocks} * 256 + 32);
  for (uint32_t k = 0; k < subBlocks; ++k) {
    out.push_back(255);
    out.insert(out.end(), 255, 'x');
  }
  out.push_back(0);
  // One pixel: clear, colour 0, end, in codes of three bits.
  out.insert(out.end(), {0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 0x01, 0, 0x3B});
  return out;
}

std::vector<uint8_t> PsdHeader(uint32_t width, uint32_t height, uint64_t fileBytes) {
  std::vector<uint8_t> out = {'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0};
  AppendBe(out, 3, 2);  // channels
  AppendBe(out, height, 4), AppendBe(out, width, 4);
  AppendBe(out, 8, 2), AppendBe(out, 3, 2);  // 8 bits, RGB
  out.resize(fileBytes, 0);
  return out;
}

std::vector<uint8_t> IcoClaiming(uint32_t resourceBytes, uint32_t width, uint32_t height, uint64_t fileBytes) {
  std::vector<uint8_t> out = {0, 0, 1, 0, 1, 0};
  // One entry: 256 x 256 (0 says so), 32 bits, its bitmap right after the directory.
  out.insert(out.end(), {0, 0, 0, 0});
  AppendLe(out, 1, 2), AppendLe(out, 32, 2);
  AppendLe(out, resourceBytes, 4), AppendLe(out, 22, 4);
  // The bitmap's header: its height counts the mask's rows too.
  AppendLe(out, 40, 4), AppendLe(out, width, 4), AppendLe(out, uint64_t{height} * 2, 4);
  AppendLe(out, 1, 2), AppendLe(out, 32, 2);
  out.resize(fileBytes, 0);
  return out;
}

std::vector<uint8_t> TgaClaiming(uint16_t width, uint16_t height, uint64_t fileBytes) {
  std::vector<uint8_t> out = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};  // true colour, uncompressed
  AppendLe(out, width, 2), AppendLe(out, height, 2);
  out.insert(out.end(), {32, 0x28});  // 8 bits of alpha, top row first
  out.resize(fileBytes, 0);
  return out;
}
