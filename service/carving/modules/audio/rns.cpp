// Reason songs: the signature alone.

#include "FormatModule.h"

// Accepts songs on the text "Propellerheads Reason Song File" alone: the header check ignores the
// buffer, rejects nothing and sets no size.
extern const file_hint file_hint_rns;

namespace {
int header_check_rns(const unsigned char*, unsigned int, const file_recovery*, file_recovery* file_recovery_new) {
  accept_match(file_recovery_new, file_hint_rns.extension);
  return 1;
}

void register_header_check_rns(file_stats_entry* stats) {
  // All 31 characters must match, and as the array is a character list, sizeof counts no
  // terminating zero.
  static const unsigned char rns_header[] = {'P', 'r', 'o', 'p', 'e', 'l', 'l', 'e', 'r', 'h', 'e',
                                             'a', 'd', 's', ' ', 'R', 'e', 'a', 's', 'o', 'n', ' ',
                                             'S', 'o', 'n', 'g', ' ', 'F', 'i', 'l', 'e'};
  register_header_check(0, rns_header, sizeof(rns_header), header_check_rns, stats);
}
}  // namespace

const file_hint file_hint_rns = {"rns", "Reason Audio File", 2147483647, register_header_check_rns};
