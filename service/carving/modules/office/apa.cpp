// APA Style Helper: recognised by its signature alone, without a size.

#include "FormatModule.h"

// Accepts a document on sixteen signature bytes at offset 8.
extern const file_hint file_hint_apa;

namespace {
int header_check_apa(const unsigned char*, unsigned int, const file_recovery*, file_recovery* file_recovery_new) {
  return accept_match(file_recovery_new, file_hint_apa.extension);
}

void register_header_check_apa(file_stats_entry* stats) {
  static const unsigned char apa_header[] = {'c', 'o', 'm', '.', 'a', 'p', 'a', '.',
                                             'D', 'o', 'c', 'u', 'm', 'e', 'n', 't'};
  // The match covers bytes 8 to 23. The first eight bytes are not compared, but they belong to the
  // file, which starts at offset 0.
  register_header_check(8, apa_header, sizeof(apa_header), header_check_apa, stats);
}
}  // namespace

const file_hint file_hint_apa = {"apa", "APA Style Helper", 2147483647, register_header_check_apa};
