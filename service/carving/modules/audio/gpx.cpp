// Guitar Pro 6 scores: a compressed container with a fixed start.

#include "FormatModule.h"
#include "ModuleBytes.h"

// Accepts scores that start with "BCFZ" and carry a fixed eight-byte pattern at byte 8, and sets
// no size.
extern const file_hint file_hint_gpx;

namespace {
int header_check_gpx(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                     file_recovery* file_recovery_new) {
  const ModuleBytes header(buffer, buffer_size);
  // The length is passed explicitly because the pattern holds a zero byte, where a C string would
  // end. Bytes 4 to 7 are not checked.
  if (!(header.Equals(8, "\x68\x48\x68\xCD\x4C\x00\x01\x80", 8))) return 0;
  accept_match(file_recovery_new, file_hint_gpx.extension);
  return 1;
}

void register_header_check_gpx(file_stats_entry* stats) {
  static const unsigned char gpx_header[] = {'B', 'C', 'F', 'Z'};
  register_header_check(0, gpx_header, sizeof(gpx_header), header_check_gpx, stats);
}
}  // namespace

const file_hint file_hint_gpx = {"gpx", "Guitar Pro 6", 2147483647, register_header_check_gpx};
