// Minolta Raw: the header block's length, then the picture's rows x columns x bits per sample.

#include "FormatModule.h"
#include "ModuleBytes.h"

extern const file_hint file_hint_mrw;

namespace {
int header_check_mrw(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                     file_recovery* file_recovery_new) {
  const ModuleBytes header(buffer, buffer_size);
  static const unsigned char prd[] = {0x00, 'P', 'R', 'D'};
  if (!header.Equals(8, prd, sizeof(prd))) return 0;
  // 16 x 16 x 8 bits: the product is taken in 64 bits, where it cannot wrap.
  const uint64_t bits = uint64_t{header.Be16(24)} * header.Be16(26) * header.U8(32);
  reset_file_recovery(file_recovery_new);
  file_recovery_new->extension = file_hint_mrw.extension;
  file_recovery_new->expected_size = (bits + 7) / 8 + header.Be32(4) + 8;
  file_recovery_new->data_check = data_check_size;
  file_recovery_new->file_check = file_check_module_end;
  return 1;
}

void register_header_check_mrw(file_stats_entry* stats) {
  static const unsigned char mrw_header[] = {0x00, 'M', 'R', 'M'};
  register_header_check(0, mrw_header, sizeof(mrw_header), header_check_mrw, stats);
}
}  // namespace

const file_hint file_hint_mrw = {"mrw", "Minolta Raw picture", 2147483647, register_header_check_mrw};
