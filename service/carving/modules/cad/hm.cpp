// HyperMesh models: a gzip stream after a short header.

#include "FormatModule.h"

// One 23-byte signature covers both the short header and the start of the gzip stream at offset
// 12.
extern const file_hint file_hint_hm;

namespace {
int header_check_hm(const unsigned char*, unsigned int, const file_recovery*, file_recovery* file_recovery_new) {
  return accept_match(file_recovery_new, file_hint_hm.extension);
}

void register_header_check_hm(file_stats_entry* stats) {
  // The stream's flag and time bytes are matched as zeros, so one that stores a name or a time is
  // not recognized.
  static const unsigned char header0[] = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x14, 0x40,
                                          0x1F, 0x8B, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0B, 0xED};
  register_header_check(0, header0, sizeof(header0), header_check_hm, stats);
}
}  // namespace

const file_hint file_hint_hm = {"hm", "HyperMesh, structural analysis software", 2147483647, register_header_check_hm};
