// Digital Speech Standard v2 recordings.

#include "DigitalSpeech.h"
#include "FormatModule.h"

// Accepts recordings that start with byte 3 and "ds2" once HasSpeechTimestamps approves the block,
// setting a minimum size but no expected size.
extern const file_hint file_hint_ds2;

namespace {
int header_check_ds2(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                     file_recovery* file_recovery_new) {
  // Tested before accept_match, so a signature hit with bad timestamps leaves file_recovery_new as
  // it was.
  if (!HasSpeechTimestamps(ModuleBytes(buffer, buffer_size))) return 0;
  accept_match(file_recovery_new, file_hint_ds2.extension);
  file_recovery_new->min_size = 512;
  return 1;
}

void register_header_check_ds2(file_stats_entry* stats) {
  static const unsigned char ds2_header[] = {0x03, 'd', 's', '2'};
  register_header_check(0, ds2_header, sizeof(ds2_header), header_check_ds2, stats);
}
}  // namespace

const file_hint file_hint_ds2 = {"ds2", "Digital Speech Standard v2", 2147483647, register_header_check_ds2};
