// Adobe Layer Style: recognised by its signature alone, without a size.

#include "FormatModule.h"

// Recognises a style file by a 9-byte signature at offset 0.
extern const file_hint file_hint_asl;

namespace {
int header_check_asl(const unsigned char*, unsigned int, const file_recovery*, file_recovery* file_recovery_new) {
  // No header field is read, so the match carries only the extension; the upper limit stands in
  // the hint below.
  return accept_match(file_recovery_new, file_hint_asl.extension);
}

void register_header_check_asl(file_stats_entry* stats) {
  static const unsigned char asl_header[] = {0x00, 0x02, '8', 'B', 'S', 'L', 0x00, 0x03, 0x00};
  register_header_check(0, asl_header, sizeof(asl_header), header_check_asl, stats);
}
}  // namespace

const file_hint file_hint_asl = {"asl", "Adobe Layer Style", 2147483647, register_header_check_asl};
