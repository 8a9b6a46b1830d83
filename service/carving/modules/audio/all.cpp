// Cubase songs: the signature alone.

#include "FormatModule.h"

// Eight bytes at offset 0 are the whole test; the check then sets a minimum size of 122.
extern const file_hint file_hint_all;

namespace {
int header_check_all(const unsigned char*, unsigned int, const file_recovery*, file_recovery* file_recovery_new) {
  accept_match(file_recovery_new, file_hint_all.extension);
  file_recovery_new->min_size = 122;
  return 1;
}

void register_header_check_all(file_stats_entry* stats) {
  // The first byte is zero, so as a string this would count as empty; the array with sizeof keeps
  // all eight bytes.
  static const unsigned char all_header[] = {0x00, 0x00, 0x00, 0x48, 0x00, 0x00, 0x06, 0x04};
  register_header_check(0, all_header, sizeof(all_header), header_check_all, stats);
}
}  // namespace

const file_hint file_hint_all = {"all", "Cubase Song file: .all", 52428800, register_header_check_all};
