// Cool Edit and Audition sessions: the signature alone.

#include "FormatModule.h"

// Accepts sessions on the eight letters "COOLNESS" alone: the header check ignores the buffer,
// rejects nothing and sets no size.
extern const file_hint file_hint_ses;

namespace {
int header_check_ses(const unsigned char*, unsigned int, const file_recovery*, file_recovery* file_recovery_new) {
  accept_match(file_recovery_new, file_hint_ses.extension);
  return 1;
}

void register_header_check_ses(file_stats_entry* stats) {
  // These bytes are the whole test, so they must stay specific.
  static const unsigned char ses_header[] = {'C', 'O', 'O', 'L', 'N', 'E', 'S', 'S'};
  register_header_check(0, ses_header, sizeof(ses_header), header_check_ses, stats);
}
}  // namespace

const file_hint file_hint_ses = {"ses", "Cool Edit/Adobe Audition session", 2147483647, register_header_check_ses};
