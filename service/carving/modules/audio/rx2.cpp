// REX2 loops: one CAT chunk holds the file.

#include "FormatModule.h"
#include "ModuleBytes.h"

// Accepts loops whose outer chunk is of the REX2 kind and takes the file length from that chunk
// for data_check_size.
extern const file_hint file_hint_rx2;

namespace {
int header_check_rx2(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                     file_recovery* file_recovery_new) {
  const ModuleBytes header(buffer, buffer_size);
  // The chunk's content starts at byte 8 with the four letters "REX2", so a length below 4 could
  // not hold them.
  if (!(header.Equals(8, "REX2HEAD") && header.Be32(4) >= 4)) return 0;
  accept_match(file_recovery_new, file_hint_rx2.extension);
  // The stored length leaves out the tag and the length field, 8 bytes: 1000 gives 1008.
  file_recovery_new->expected_size = uint64_t{header.Be32(4)} + 8;
  file_recovery_new->data_check = data_check_size;
  return 1;
}

void register_header_check_rx2(file_stats_entry* stats) {
  static const unsigned char rx2_header[] = {'C', 'A', 'T', ' '};
  register_header_check(0, rx2_header, sizeof(rx2_header), header_check_rx2, stats);
}
}  // namespace

const file_hint file_hint_rx2 = {"rx2", "Zotope RX 2, Audio Repair Software file", 2147483647,
                                 register_header_check_rx2};
