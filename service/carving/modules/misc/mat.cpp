// MATLAB 5 data files: the endian indicator closes the header.

#include "FormatModule.h"
#include "ModuleBytes.h"

// Accepts a data file when its seven-byte signature at offset 0 is backed by one of two markers at
// 124.
extern const file_hint file_hint_mat;

namespace {
int header_check_mat(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                     file_recovery* file_recovery_new) {
  const ModuleBytes h(buffer, buffer_size);
  // The two patterns are the same pair of 16-bit values in either byte order. The length 4 is
  // spelled out because both contain a zero byte.
  if (!(h.Equals(124, "\x00\x01\x49\x4D", 4) || h.Equals(124, "\x01\x00\x4D\x49", 4))) return 0;
  return accept_match(file_recovery_new, file_hint_mat.extension);
}

void register_header_check_mat(file_stats_entry* stats) {
  static const unsigned char header0[] = {0x4D, 0x41, 0x54, 0x4C, 0x41, 0x42, 0x20};
  register_header_check(0, header0, sizeof(header0), header_check_mat, stats);
}
}  // namespace

const file_hint file_hint_mat = {"mat", "Matlab", 10485760, register_header_check_mat};
