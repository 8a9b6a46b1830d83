// Files packed by MS compress: the signature alone.

#include "FormatModule.h"

// Accepts a file on its nine-byte signature without reading the buffer, and sets no size.
extern const file_hint file_hint_compress;

namespace {
int header_check_compress(const unsigned char*, unsigned int, const file_recovery*, file_recovery* file_recovery_new) {
  // The extension comes from the hint at the end, so matches are named "cp_" and not after the
  // signature's letters.
  return accept_match(file_recovery_new, file_hint_compress.extension);
}

void register_header_check_compress(file_stats_entry* stats) {
  static const unsigned char compress_header[] = {'S', 'Z', 'D', 'D', 0x88, 0xF0, 0x27, 0x33, 0x41};
  register_header_check(0, compress_header, sizeof(compress_header), header_check_compress, stats);
}
}  // namespace

const file_hint file_hint_compress = {"cp_", "MS compress file (SZDD)", 2147483647, register_header_check_compress};
