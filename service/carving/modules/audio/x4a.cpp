// Yamaha synthesizer files: the kind is named near the start.

#include "FormatModule.h"
#include "ModuleBytes.h"

// Accepts Yamaha files by a signature that lies inside the header, then chooses the extension from
// the kind named at byte 6. It sets a minimum size but no expected size. A kind that is not listed
// keeps the general extension.
extern const file_hint file_hint_x4a;

namespace {
int header_check_x4a(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                     file_recovery* file_recovery_new) {
  const ModuleBytes header(buffer, buffer_size);
  if (!header.Equals(16, "Ver 01.0") || !header.Equals(48, "YSFC")) return 0;
  const char* extension = "x4a";
  if (header.Equals(6, "ALL"))
    extension = "x4a";
  else if (header.Equals(6, "SONG"))
    extension = "x4s";
  else if (header.Equals(6, "PATTERN"))
    extension = "x4p";
  else if (header.Equals(6, "ARPEGGIO"))
    extension = "x4g";
  accept_match(file_recovery_new, extension);
  file_recovery_new->min_size = 512;
  return 1;
}

void register_header_check_x4a(file_stats_entry* stats) {
  static const unsigned char x4a_header[] = {'Y', 'S', 'F', 'C', 0xFF, 0xFF, 0xFF, 0xFF};
  // The signature sits at byte 48, not at the start; the offsets in header_check_x4a still count
  // from the start of the file, which is why it finds "YSFC" at 48 again.
  register_header_check(48, x4a_header, sizeof(x4a_header), header_check_x4a, stats);
}
}  // namespace

const file_hint file_hint_x4a = {"x4a", "Yamaha-YSFC", 2147483647, register_header_check_x4a};
