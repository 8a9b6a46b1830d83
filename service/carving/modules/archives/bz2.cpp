// bzip2 streams: block size digit, then the first block's magic.

#include "FormatModule.h"
#include "ModuleBytes.h"

// Extends a three-byte signature by the level digit and the six bytes that open a compressed
// block; no size is set.
extern const file_hint file_hint_bz2;

namespace {
int header_check_bz2(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                     file_recovery* file_recovery_new) {
  const ModuleBytes header(buffer, buffer_size);
  // A stream without a single block has the end-of-stream mark at offset 4 instead, so an empty
  // bzip2 file isn't matched.
  if (!(header.U8(3) >= '0' && header.Equals(4, "1AY&SY"))) return 0;
  accept_match(file_recovery_new, file_hint_bz2.extension);
  return 1;
}

void register_header_check_bz2(file_stats_entry* stats) {
  static const unsigned char bz2_header[] = {'B', 'Z', 'h'};
  register_header_check(0, bz2_header, sizeof(bz2_header), header_check_bz2, stats);
}
}  // namespace

const file_hint file_hint_bz2 = {"bz2", "bzip2 compressed data", 2147483647, register_header_check_bz2};
