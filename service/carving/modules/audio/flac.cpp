// FLAC: the first metadata block (stream info, last or not) tells the smallest length.

#include "FormatModule.h"
#include "ModuleBytes.h"

// Accepts FLAC streams whose first metadata block has type 0, and sets a lower bound on their
// length but no expected size or data check.
extern const file_hint file_hint_flac;

namespace {
int header_check_flac(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                      file_recovery* file_recovery_new) {
  const ModuleBytes header(buffer, buffer_size);
  accept_match(file_recovery_new, file_hint_flac.extension);
  // Bytes 5 to 7 hold the block's big-endian length: a stream info block of 34 bytes gives a
  // minimum of 38.
  file_recovery_new->min_size = header.Be(5, 3) + 4;
  return 1;
}

void register_header_check_flac(file_stats_entry* stats) {
  static const unsigned char flac_header[] = {'f', 'L', 'a', 'C', 0x00};
  // The top bit of byte 4 marks the last metadata block, so a file with no further blocks needs
  // its own signature.
  static const unsigned char flac_last_header[] = {'f', 'L', 'a', 'C', 0x80};
  register_header_check(0, flac_header, sizeof(flac_header), header_check_flac, stats);
  register_header_check(0, flac_last_header, sizeof(flac_last_header), header_check_flac, stats);
}
}  // namespace

const file_hint file_hint_flac = {"flc", "FLAC audio", 1572864000, register_header_check_flac};
