// PowerTab scores: the version byte follows the signature.

#include "FormatModule.h"
#include "ModuleBytes.h"

// Accepts scores that start with "ptab" and a known version, and sets no size.
extern const file_hint file_hint_ptb;

namespace {
int header_check_ptb(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                     file_recovery* file_recovery_new) {
  const ModuleBytes header(buffer, buffer_size);
  // Zero is refused along with anything above 4, so a newer version would need this range widened.
  // Byte 4 is the first one after the signature.
  if (!(header.U8(4) >= 1 && header.U8(4) <= 4)) return 0;
  accept_match(file_recovery_new, file_hint_ptb.extension);
  return 1;
}

void register_header_check_ptb(file_stats_entry* stats) {
  static const unsigned char ptb_header[] = {'p', 't', 'a', 'b'};
  register_header_check(0, ptb_header, sizeof(ptb_header), header_check_ptb, stats);
}
}  // namespace

const file_hint file_hint_ptb = {"ptb", "PowerTab", 10485760, register_header_check_ptb};
