// Cineon/DPX: the magic tells the byte order of the file-size field at 16.

#include "FormatModule.h"
#include "ModuleBytes.h"

// Takes the file size from the header, in the byte order the magic implies, and sets it as the
// expected size for data_check_size. The version text at 8 must match first, as four bytes of
// magic are weak evidence.
extern const file_hint file_hint_dpx;

namespace {
int header_check_dpx(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                     file_recovery* file_recovery_new) {
  const ModuleBytes header(buffer, buffer_size);
  if (!header.Equals(8, "V1.0")) return 0;
  // Only two magics are registered, so anything but SDPX is read as little-endian: bytes 00 10 00
  // 00 then give 4096.
  const bool bigEndian = header.Equals(0, "SDPX");
  const uint64_t size = bigEndian ? header.Be32(16) : header.Le32(16);
  if (size < 19) return 0;
  reset_file_recovery(file_recovery_new);
  file_recovery_new->extension = file_hint_dpx.extension;
  file_recovery_new->expected_size = size;
  file_recovery_new->data_check = data_check_size;
  file_recovery_new->file_check = file_check_module_end;
  return 1;
}

void register_header_check_dpx(file_stats_entry* stats) {
  register_header_check(0, "SDPX", 4, header_check_dpx, stats);
  register_header_check(0, "XPDS", 4, header_check_dpx, stats);
}
}  // namespace

const file_hint file_hint_dpx = {"dpx", "Cineon image file/SMTPE DPX", 10485760, register_header_check_dpx};
