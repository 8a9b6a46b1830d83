// ICC colour profile: "acsp" at 36, the profile's size big-endian at 0.

#include "FormatModule.h"
#include "ModuleBytes.h"

// Finds a profile by the mark at 36, then takes its length from the first four bytes. Two ranges
// that must be zero back up the short signature before that length is used.
extern const file_hint file_hint_icc;

namespace {
int header_check_icc(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                     file_recovery* file_recovery_new) {
  const ModuleBytes header(buffer, buffer_size);
  const uint32_t size = header.Be32(0);
  // The zero ranges are bytes 10 to 11 and 100 to 127. A size under 128 could not even hold the
  // header tested here.
  if (size < 128 || !header.Zero(10, 2) || !header.Zero(100, 28)) return 0;
  reset_file_recovery(file_recovery_new);
  file_recovery_new->extension = file_hint_icc.extension;
  file_recovery_new->expected_size = size;
  file_recovery_new->data_check = data_check_size;
  file_recovery_new->file_check = file_check_module_end;
  return 1;
}

void register_header_check_icc(file_stats_entry* stats) {
  register_header_check(36, "acsp", 4, header_check_icc, stats);
}
}  // namespace

const file_hint file_hint_icc = {"icc", "Color profiles", 2147483647, register_header_check_icc};
