// MySQL MyISAM indexes and table definitions.

#include "FormatModule.h"
#include "ModuleBytes.h"

// Tells two MySQL file kinds apart with one check callback registered under two signatures; the
// callback reads the leading bytes again to choose the extension.
extern const file_hint file_hint_mysql;

namespace {
int header_check_mysql(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                       file_recovery* file_recovery_new) {
  const ModuleBytes h(buffer, buffer_size);
  if (h.U8(0) != 0xFE) return 0;
  // The registered signature covers two bytes only, so the rest is tested here: byte 2 must be 7
  // to 10, byte 3 must be 9 and byte 5 zero.
  if (h.U8(1) == 0x01 && h.U8(2) >= 7 && h.U8(2) <= 10 && h.U8(3) == 0x09 && h.U8(5) == 0)
    return accept_match(file_recovery_new, "frm");
  if (h.U8(1) == 0xFE && h.U8(2) == 0x07 && h.U8(3) == 0x01) return accept_match(file_recovery_new, "MYI");
  return 0;
}

void register_header_check_mysql(file_stats_entry* stats) {
  static const unsigned char myi_header[] = {0xFE, 0xFE, 0x07, 0x01};
  static const unsigned char frm_header[] = {0xFE, 0x01};
  register_header_check(0, myi_header, sizeof(myi_header), header_check_mysql, stats);
  register_header_check(0, frm_header, sizeof(frm_header), header_check_mysql, stats);
}
}  // namespace

const file_hint file_hint_mysql = {"MYI", "MySQL (myi/frm)", 0, register_header_check_mysql};
