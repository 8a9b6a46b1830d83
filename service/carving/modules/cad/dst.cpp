// Tajima embroidery: a 512-byte text header whose "ST:" field counts the 3-byte stitches.

#include "FormatModule.h"
#include "ModuleBytes.h"

extern const file_hint file_hint_dst;

namespace {
constexpr int kLongestNumber = 18;  // so that 3 bytes a stitch still fit 64 bits

// An unsigned decimal number: leading white space skipped; no digits gives 0.
uint64_t DecimalAt(const ModuleBytes& h, uint64_t at) {
  while (at < h.Size() && (h.U8(at) == ' ' || (h.U8(at) >= '\t' && h.U8(at) <= '\r'))) ++at;
  if (h.U8(at) == '+') ++at;
  uint64_t value = 0;
  for (int digits = 0; digits < kLongestNumber && h.U8(at) >= '0' && h.U8(at) <= '9'; ++digits, ++at)
    value = value * 10 + (h.U8(at) - '0');
  return value;
}

int header_check_dst(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                     file_recovery* file_recovery_new) {
  const ModuleBytes h(buffer, buffer_size);
  if (!h.Equals(0, "LA:") || !h.Equals(30, "\rCO:")) return 0;
  const uint64_t stitches = DecimalAt(h, 23);
  return accept_sized(file_recovery_new, file_hint_dst.extension, 3 * stitches + 512);
}

void register_header_check_dst(file_stats_entry* stats) {
  static const unsigned char header0[] = {0x0D, 0x53, 0x54, 0x3A};
  register_header_check(19, header0, sizeof(header0), header_check_dst, stats);
}
}  // namespace

const file_hint file_hint_dst = {"dst", "Tajima", 2147483647, register_header_check_dst};
