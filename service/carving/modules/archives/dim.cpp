// SunPCI disk images: the signature alone.

#include "FormatModule.h"

// Accepts a file on four letters at offset 12 alone; the twelve bytes before them aren't examined.
extern const file_hint file_hint_dim;

namespace {
int header_check_dim(const unsigned char*, unsigned int, const file_recovery*, file_recovery* file_recovery_new) {
  // Matches take the hint's extension, "diskimage", and get no size.
  return accept_match(file_recovery_new, file_hint_dim.extension);
}

void register_header_check_dim(file_stats_entry* stats) {
  static const unsigned char dim_header[] = {'S', 'P', 'C', 'I'};
  register_header_check(12, dim_header, sizeof(dim_header), header_check_dim, stats);
}
}  // namespace

const file_hint file_hint_dim = {"diskimage", "SunPCI Disk Image", 2147483647, register_header_check_dim};
