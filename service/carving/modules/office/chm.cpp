// Microsoft HTML Help: the file's length stands in the "ITSF" header.

#include "FormatModule.h"
#include "ModuleBytes.h"

// Matches a sixteen-byte signature at offset 0, reads the stored length and fills in the recovery
// record directly.
extern const file_hint file_hint_chm;

namespace {
int header_check_chm(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                     file_recovery* file_recovery_new) {
  const uint32_t length = ModuleBytes(buffer, buffer_size).Le32(104);
  // The length field takes bytes 104 to 107, so a file that contains it has at least 108 bytes.
  if (length < 108) return 0;
  // Comes before the assignments, so that the reset cannot undo them.
  reset_file_recovery(file_recovery_new);
  file_recovery_new->extension = file_hint_chm.extension;
  file_recovery_new->expected_size = length;
  // Works with expected_size, so the two are set together.
  file_recovery_new->data_check = data_check_size;
  return 1;
}

void register_header_check_chm(file_stats_entry* stats) {
  static const unsigned char chm_header[] = {'I',  'T',  'S',  'F',  0x03, 0x00, 0x00, 0x00,
                                             0x60, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00};
  register_header_check(0, chm_header, sizeof(chm_header), header_check_chm, stats);
}
}  // namespace

const file_hint file_hint_chm = {"chm", "MS Windows HtmlHelp Data", 2147483647, register_header_check_chm};
