// Guitar Pro 4 and 5 scores: the version digit names the kind.

#include "FormatModule.h"
#include "ModuleBytes.h"

// Recognises two generations of scores with one signature and gives each its own extension,
// setting no size.
extern const file_hint file_hint_gp5;

namespace {
int header_check_gp5(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                     file_recovery* file_recovery_new) {
  const ModuleBytes header(buffer, buffer_size);
  // The signature covers bytes 0 to 20 and ends with "v", so byte 21 is the major version and byte
  // 22 the dot: "v5.00" becomes gp5, "v4.06" becomes gp4.
  if (header.U8(22) != '.') return 0;
  switch (header.U8(21)) {
    case '5':
      // The extension is a literal because one hint serves both kinds.
      return accept_match(file_recovery_new, "gp5");
    case '4':
      return accept_match(file_recovery_new, "gp4");
    default:
      return 0;
  }
}

void register_header_check_gp5(file_stats_entry* stats) {
  static const unsigned char gp5_header[] = {0x18, 'F', 'I', 'C', 'H', 'I', 'E', 'R', ' ', 'G', 'U',
                                             'I',  'T', 'A', 'R', ' ', 'P', 'R', 'O', ' ', 'v'};
  register_header_check(0, gp5_header, sizeof(gp5_header), header_check_gp5, stats);
}
}  // namespace

const file_hint file_hint_gp5 = {"gp5", "Guitar Pro 4 & 5", 2147483647, register_header_check_gp5};
