// A progressive JPEG is read scan by scan over the whole picture, however little each scan holds:
// a scan of no data still walks every block.
#include "HostileMakers.h"

std::vector<uint8_t> JpegOfEmptyScans(uint32_t side, uint32_t scans, bool arithmetic) {
  std::vector<uint8_t> out = {0xFF, 0xD8};
  // One quantisation table of ones.
  AppendBe(out, 0xFFDB, 2), AppendBe(out, 67, 2), out.push_back(0);
  out.insert(out.end(), 64, 1);
  // A progressive frame of one grey component: Huffman (C2) or arithmetic (CA) coded.
  AppendBe(out, arithmetic ? 0xFFCA : 0xFFC2, 2), AppendBe(out, 11, 2), out.push_back(8);
  AppendBe(out, side, 2), AppendBe(out, side, 2);
  out.insert(out.end(), {1, 1, 0x11, 0});
  if (!arithmetic) {
    // The DC table: symbol 0 (no difference) in one bit.
    AppendBe(out, 0xFFC4, 2), AppendBe(out, 2 + 1 + 16 + 1, 2), out.push_back(0x00);
    out.push_back(1);
    out.insert(out.end(), 15, 0);
    out.push_back(0);
  }
  // Each scan the DC's first, as the last left it: the reader takes it again and again.
  for (uint32_t k = 0; k < scans; ++k) {
    AppendBe(out, 0xFFDA, 2), AppendBe(out, 8, 2);
    out.insert(out.end(), {1, 1, 0x00, 0, 0, 0});
  }
  AppendBe(out, 0xFFD9, 2);
  return out;
}
