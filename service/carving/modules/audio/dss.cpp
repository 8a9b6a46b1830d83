// Digital Speech Standard recordings.

#include "DigitalSpeech.h"
#include "FormatModule.h"

// Accepts recordings that start with byte 2 and "dss" once HasSpeechTimestamps approves the block,
// setting a minimum size but no expected size.
extern const file_hint file_hint_dss;

namespace {
int header_check_dss(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                     file_recovery* file_recovery_new) {
  // The signature is just four bytes, so the timestamps serve as second evidence before the new
  // recovery is filled in.
  if (!HasSpeechTimestamps(ModuleBytes(buffer, buffer_size))) return 0;
  accept_match(file_recovery_new, file_hint_dss.extension);
  file_recovery_new->min_size = 898;
  return 1;
}

void register_header_check_dss(file_stats_entry* stats) {
  static const unsigned char dss_header[] = {0x02, 'd', 's', 's'};
  register_header_check(0, dss_header, sizeof(dss_header), header_check_dss, stats);
}
}  // namespace

const file_hint file_hint_dss = {"dss", "Digital Speech Standard", 2147483647, register_header_check_dss};
