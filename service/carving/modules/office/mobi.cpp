// Mobi e-book: recognised by its signature alone, without a size.

#include "FormatModule.h"

// The signature stands at byte 60 rather than at the file's start, so a match needs at least 60 +
// 8 = 68 bytes; the check itself tests nothing further.
extern const file_hint file_hint_mobi;

namespace {
int header_check_mobi(const unsigned char*, unsigned int, const file_recovery*, file_recovery* file_recovery_new) {
  return accept_match(file_recovery_new, file_hint_mobi.extension);
}

void register_header_check_mobi(file_stats_entry* stats) {
  static const unsigned char mobi_header[] = {'B', 'O', 'O', 'K', 'M', 'O', 'B', 'I'};
  register_header_check(60, mobi_header, sizeof(mobi_header), header_check_mobi, stats);
}
}  // namespace

const file_hint file_hint_mobi = {"mobi", "Mobi e-book", 2147483647, register_header_check_mobi};
