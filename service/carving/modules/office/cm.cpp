// Comic Life: recognised by its signature alone, without a size.

#include "FormatModule.h"

// Accepts a document on its eight-byte signature at offset 0.
extern const file_hint file_hint_cm;

namespace {
int header_check_cm(const unsigned char*, unsigned int, const file_recovery*, file_recovery* file_recovery_new) {
  return accept_match(file_recovery_new, file_hint_cm.extension);
}

void register_header_check_cm(file_stats_entry* stats) {
  static const unsigned char cm_header[] = {'f', 'L', 'm', 'C', '0', '0', '0', '1'};
  register_header_check(0, cm_header, sizeof(cm_header), header_check_cm, stats);
}
}  // namespace

// The extension given to recovered files is "comicdoc", unlike the short name used in the
// identifiers here.
const file_hint file_hint_cm = {"comicdoc", "Comic Life", 2147483647, register_header_check_cm};
