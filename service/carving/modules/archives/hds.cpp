// Parallels disk images: the geometry fields are set.

#include "FormatModule.h"
#include "ModuleBytes.h"

// A 20-byte signature at offset 0 brings a block here, and the check then asks for four nonzero
// little-endian fields before it accepts.
extern const file_hint file_hint_hds;

namespace {
int header_check_hds(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                     file_recovery* file_recovery_new) {
  const ModuleBytes header(buffer, buffer_size);
  // One zero among the values at 20, 24, 28 and 36 is enough to refuse the block. The value at 32
  // is not looked at, so a zero there changes nothing.
  if (!(header.Le32(20) != 0 && header.Le32(24) != 0 && header.Le32(28) != 0 && header.Le32(36) != 0)) return 0;
  accept_match(file_recovery_new, file_hint_hds.extension);
  return 1;
}

void register_header_check_hds(file_stats_entry* stats) {
  static const unsigned char hds_header[] = {'W', 'i', 't', 'h', 'o', 'u', 't',  'F',  'r',  'e',
                                             'e', 'S', 'p', 'a', 'c', 'e', 0x02, 0x00, 0x00, 0x00};
  register_header_check(0, hds_header, sizeof(hds_header), header_check_hds, stats);
}
}  // namespace

const file_hint file_hint_hds = {"hds", "Parallels disk image", 2147483647, register_header_check_hds};
