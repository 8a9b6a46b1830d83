/*
 * Expands a packed run list into entries that map virtual clusters to volume clusters, appended to
 * the caller's vector. The low half of a run's first byte gives the width of its length field, the
 * high half that of its offset field. Virtual clusters are numbered from 0 in each call.
 */
#include "NTFSDataRun.h"

namespace {

uint64_t ReadUnsigned(const uint8_t* p, unsigned bytes) {
  uint64_t v = 0;
  for (unsigned i = 0; i < bytes; ++i) v |= uint64_t(p[i]) << (8 * i);
  return v;
}

int64_t ReadSigned(const uint8_t* p, unsigned bytes) {
  if (bytes == 0) return 0;
  uint64_t v = ReadUnsigned(p, bytes);
  // Extends the sign of a short field: the single byte 0xF0 becomes -16.
  if (bytes < 8 && (p[bytes - 1] & 0x80)) v |= ~uint64_t(0) << (8 * bytes);
  return int64_t(v);
}

}  // namespace

bool DecodeDataRuns(const uint8_t* runs, size_t size, uint64_t vcnCount, uint64_t volumeClusters,
                    std::vector<tagDataRun_Entry>& out) {
  const size_t start = out.size();
  int64_t previous = 0;
  uint64_t nextVCN = 0;
  size_t pos = 0;
  while (true) {
    if (pos >= size) return false;  // the list must end with a 0 byte inside the attribute
    uint8_t header = runs[pos];
    if (header == 0) return true;
    unsigned lengthBytes = header & 0x0F;
    unsigned offsetBytes = header >> 4;
    if (lengthBytes > 8 || header > 0x8F) return true;
    if (lengthBytes == 0 || size - pos - 1 < size_t(lengthBytes) + offsetBytes) return false;
    uint64_t length = ReadUnsigned(runs + pos + 1, lengthBytes);
    if (length >> 63) return true;
    if (length == 0) return false;
    // Offsets are relative to the previous non-sparse run: 11 08 40 11 04 F0 00 gives 8 clusters
    // at LCN 64 (VCN 0-7), then 4 at 64 - 16 = 48 (VCN 8-11).
    int64_t delta = ReadSigned(runs + pos + 1 + lengthBytes, offsetBytes);
    pos += 1 + lengthBytes + offsetBytes;

    int64_t lcn = previous;
    if (__builtin_add_overflow(previous, delta, &lcn) || lcn < 0) return false;
    bool sparse = offsetBytes == 0;
    if (!sparse && (uint64_t(lcn) > volumeClusters || length > volumeClusters - uint64_t(lcn))) return false;
    if (length > vcnCount || nextVCN > vcnCount - length) {
      out.resize(start);
      return false;
    }
    out.push_back({sparse ? -1 : lcn, length, nextVCN, nextVCN + length - 1});
    if (!sparse) previous = lcn;
    nextVCN += length;
  }
}
