// HDF4 files.

#include "FormatModule.h"
#include "ModuleBytes.h"

// Accepts a file on a four-byte signature at offset 0 followed by a nonzero 32-bit field, and
// leaves the end to file_check_module_end.
extern const file_hint file_hint_hdf;

namespace {
int header_check_hdf(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                     file_recovery* file_recovery_new) {
  const ModuleBytes h(buffer, buffer_size);
  // Bytes 4 to 7 must not all be zero; for that test their byte order makes no difference.
  if (!(h.Le32(4) != 0)) return 0;
  accept_match(file_recovery_new, file_hint_hdf.extension);
  file_recovery_new->file_check = file_check_module_end;
  return 1;
}

void register_header_check_hdf(file_stats_entry* stats) {
  static const unsigned char header0[] = {0x0E, 0x03, 0x13, 0x01};
  register_header_check(0, header0, sizeof(header0), header_check_hdf, stats);
}
}  // namespace

const file_hint file_hint_hdf = {"hdf", "Hierarchical Data Format 4", 2147483647, register_header_check_hdf};
