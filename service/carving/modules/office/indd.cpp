// InDesign: two 4096-byte master pages; the one with the higher sequence number holds the
// file's length in pages. The pages lie past a header probe's 256 bytes; read through the
// bounded view they are zeros there, so such a probe alone is refused.

#include "FormatModule.h"
#include "ModuleBytes.h"

extern const file_hint file_hint_indd;

namespace {
constexpr uint64_t kPage = 4096;

int header_check_indd(const unsigned char* buffer, unsigned int buffer_size, const file_recovery* file_recovery,
                      struct file_recovery* file_recovery_new) {
  if (is_match_of(file_recovery, file_hint_indd) && header_ignored_adv(file_recovery, file_recovery_new) == 0) return 0;
  const ModuleBytes header(buffer, buffer_size);
  const uint64_t page = header.Le64(264) <= header.Le64(kPage + 264) ? kPage : 0;
  const uint8_t byteOrder = header.U8(page + 24);
  const uint64_t pages = header.Le32(page + 280);
  if ((byteOrder != 1 && byteOrder != 2) || pages == 0) return 0;
  reset_file_recovery(file_recovery_new);
  file_recovery_new->extension = file_hint_indd.extension;
  file_recovery_new->expected_size = pages * kPage;
  file_recovery_new->file_check = file_check_module_end;
  return 1;
}

void register_header_check_indd(file_stats_entry* stats) {
  static const unsigned char indd_header[] = {0x06, 0x06, 0xED, 0xF5, 0xD8, 0x1D, 0x46, 0xE5, 0xBD, 0x31, 0xEF, 0xE7,
                                              0xFE, 0x74, 0xB7, 0x1D, 'D',  'O',  'C',  'U',  'M',  'E',  'N',  'T'};
  register_header_check(0, indd_header, sizeof(indd_header), header_check_indd, stats);
}
}  // namespace

const file_hint file_hint_indd = {"ind", "InDesign File", 2147483647, register_header_check_indd};
