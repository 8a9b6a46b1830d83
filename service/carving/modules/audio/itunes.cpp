// iTunes databases: the outer record holds the file length.

#include "FormatModule.h"
#include "ModuleBytes.h"

// Accepts databases by the tag and length of their outer record, and takes the whole file's length
// from byte 8 for data_check_size.
extern const file_hint file_hint_itunes;

namespace {
int header_check_itunes(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                        file_recovery* file_recovery_new) {
  const ModuleBytes header(buffer, buffer_size);
  // The length field itself ends at byte 12, so a smaller total could not even contain it.
  if (!(header.Le32(8) >= 12)) return 0;
  accept_match(file_recovery_new, file_hint_itunes.extension);
  // The signature fixes the record's own length at 'h', which is 0x68 or 104, the same as this
  // minimum.
  file_recovery_new->min_size = 104;
  file_recovery_new->expected_size = header.Le32(8);
  file_recovery_new->data_check = data_check_size;
  return 1;
}

void register_header_check_itunes(file_stats_entry* stats) {
  static const unsigned char itunes_header[] = {'m', 'h', 'b', 'd', 'h', 0x00, 0x00, 0x00};
  register_header_check(0, itunes_header, sizeof(itunes_header), header_check_itunes, stats);
}
}  // namespace

const file_hint file_hint_itunes = {"itu", "iTunes", 2147483647, register_header_check_itunes};
