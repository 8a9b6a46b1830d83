// Binvox voxel grids.

#include "FormatModule.h"

// A 14-byte signature at offset 0 is the whole test for a voxel grid, and no size is taken from
// the file.
extern const file_hint file_hint_binvox;

namespace {
int header_check_binvox(const unsigned char*, unsigned int, const file_recovery*, file_recovery* file_recovery_new) {
  // The grid's dimensions come after the signature, but the buffer is not read for them.
  return accept_match(file_recovery_new, file_hint_binvox.extension);
}

void register_header_check_binvox(file_stats_entry* stats) {
  static const unsigned char header0[] = {0x23, 0x62, 0x69, 0x6E, 0x76, 0x6F, 0x78,
                                          0x20, 0x31, 0x0A, 0x64, 0x69, 0x6D, 0x20};
  register_header_check(0, header0, sizeof(header0), header_check_binvox, stats);
}
}  // namespace

const file_hint file_hint_binvox = {"binvox", "Binvox Voxel File", 2147483647, register_header_check_binvox};
