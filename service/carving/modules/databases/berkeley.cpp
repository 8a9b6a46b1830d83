// Berkeley DB, little-endian hash and btree pages of versions 8 and 9.

#include "FormatModule.h"

// Recognizes little-endian Berkeley DB files by an eight-byte signature at 12, made of a magic
// number and a version. The two magics and two versions give four signatures, and all four lead to
// the same check.
extern const file_hint file_hint_berkeley;

namespace {
int header_check_berkeley(const unsigned char*, unsigned int, const file_recovery*, file_recovery* file_recovery_new) {
  accept_match(file_recovery_new, file_hint_berkeley.extension);
  // The signature ends at 12 + 8 = 20, so a shorter file could not contain it.
  file_recovery_new->min_size = 20;
  return 1;
}

void register_header_check_berkeley(file_stats_entry* stats) {
  // In each pair only the fifth byte differs, 8 or 9; another version needs its own entry under
  // both magics.
  static const unsigned char header0[] = {0x61, 0x15, 0x06, 0x00, 0x08, 0x00, 0x00, 0x00};
  static const unsigned char header1[] = {0x61, 0x15, 0x06, 0x00, 0x09, 0x00, 0x00, 0x00};
  static const unsigned char header2[] = {0x62, 0x31, 0x05, 0x00, 0x08, 0x00, 0x00, 0x00};
  static const unsigned char header3[] = {0x62, 0x31, 0x05, 0x00, 0x09, 0x00, 0x00, 0x00};
  register_header_check(12, header0, sizeof(header0), header_check_berkeley, stats);
  register_header_check(12, header1, sizeof(header1), header_check_berkeley, stats);
  register_header_check(12, header2, sizeof(header2), header_check_berkeley, stats);
  register_header_check(12, header3, sizeof(header3), header_check_berkeley, stats);
}
}  // namespace

const file_hint file_hint_berkeley = {"db", "Berkeley DB (Little Endian)", 2147483647, register_header_check_berkeley};
