// Finale scores: the signature alone.

#include "FormatModule.h"

// Accepts scores on the text "ENIGMA BINARY FILE" alone: the header check reads nothing from the
// buffer and rejects nothing.
extern const file_hint file_hint_mus;

namespace {
int header_check_mus(const unsigned char*, unsigned int, const file_recovery*, file_recovery* file_recovery_new) {
  accept_match(file_recovery_new, file_hint_mus.extension);
  // This equals the length of the signature, 6 + 1 + 6 + 1 + 4 = 18, so a shorter file could not
  // have matched.
  file_recovery_new->min_size = 18;
  return 1;
}

void register_header_check_mus(file_stats_entry* stats) {
  static const unsigned char mus_header[] = {'E', 'N', 'I', 'G', 'M', 'A', ' ', 'B', 'I',
                                             'N', 'A', 'R', 'Y', ' ', 'F', 'I', 'L', 'E'};
  register_header_check(0, mus_header, sizeof(mus_header), header_check_mus, stats);
}
}  // namespace

const file_hint file_hint_mus = {"mus", "Finale Music Score", 2147483647, register_header_check_mus};
