// FL Studio projects: the header chunk, then the data chunk that holds the rest.

#include "FormatModule.h"
#include "ModuleBytes.h"

// Accepts projects whose header chunk is directly followed by a non-empty "FLdt" chunk, and takes
// the file length from that chunk for data_check_size.
extern const file_hint file_hint_flp;

namespace {
int header_check_flp(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                     file_recovery* file_recovery_new) {
  const ModuleBytes header(buffer, buffer_size);
  if (!(header.Equals(14, "FLdt") && header.Le32(18) != 0)) return 0;
  accept_match(file_recovery_new, file_hint_flp.extension);
  // The 22 bytes are the header chunk, 8 + 6, and the data chunk's own tag and length, 8. A data
  // length of 1000 gives 1022.
  file_recovery_new->expected_size = uint64_t{header.Le32(18)} + 22;
  file_recovery_new->data_check = data_check_size;
  return 1;
}

void register_header_check_flp(file_stats_entry* stats) {
  static const unsigned char flp_header[] = {'F', 'L', 'h', 'd', 0x06, 0x00, 0x00, 0x00};
  register_header_check(0, flp_header, sizeof(flp_header), header_check_flp, stats);
}
}  // namespace

const file_hint file_hint_flp = {"flp", "Fruity Loop", 2147483647, register_header_check_flp};
