// FileMaker Pro 7 files: the check wants more bytes than a header probe holds, so it never accepts.

#include "FormatModule.h"
#include "ModuleBytes.h"

// Ties FileMaker Pro 7 files to a twenty-byte signature and a minimum buffer length, with a file
// check set on the record once a match is accepted.
extern const file_hint file_hint_fp7;

namespace {
int header_check_fp7(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                     file_recovery* file_recovery_new) {
  const ModuleBytes h(buffer, buffer_size);
  // A buffer under 560 bytes is declined before the new record is touched.
  if (!(h.Size() >= 560)) return 0;
  accept_match(file_recovery_new, file_hint_fp7.extension);
  file_recovery_new->file_check = file_check_module_end;
  return 1;
}

void register_header_check_fp7(file_stats_entry* stats) {
  // Byte 15 is 0x48 here and 0x00 in fp5.cpp, so no file matches both signatures.
  static const unsigned char header0[] = {0x00, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x01, 0x00, 0x05,
                                          0x00, 0x02, 0x00, 0x02, 0xC0, 0x48, 0x42, 0x41, 0x4D, 0x37};
  register_header_check(0, header0, sizeof(header0), header_check_fp7, stats);
}
}  // namespace

const file_hint file_hint_fp7 = {"fp7", "File Maker Pro", 2147483647, register_header_check_fp7};
