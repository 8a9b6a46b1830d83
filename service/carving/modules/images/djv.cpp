// DjVu: an IFF "FORM" whose big-endian length counts everything after its 12 first bytes.

#include "FormatModule.h"
#include "ModuleBytes.h"

// Matches the eight-byte signature, reads the length right behind it and turns that into the
// expected size which data_check_size works with.
extern const file_hint file_hint_djv;

namespace {
int header_check_djv(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                     file_recovery* file_recovery_new) {
  const uint64_t length = ModuleBytes(buffer, buffer_size).Be32(8);
  // The sum is taken in 64 bits, so a length near 4 GiB cannot wrap past the limit. The largest
  // length accepted is 209715188; a length of 1000 gives 1012 bytes.
  if (length == 0 || length + 12 > file_hint_djv.max_file_size) return 0;
  reset_file_recovery(file_recovery_new);
  file_recovery_new->extension = file_hint_djv.extension;
  file_recovery_new->expected_size = length + 12;
  file_recovery_new->data_check = data_check_size;
  file_recovery_new->file_check = file_check_module_end;
  return 1;
}

void register_header_check_djv(file_stats_entry* stats) {
  register_header_check(0, "AT&TFORM", 8, header_check_djv, stats);
}
}  // namespace

const file_hint file_hint_djv = {"djv", "DjVu", 209715200, register_header_check_djv};
