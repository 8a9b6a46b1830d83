// Mensura projects: the header gives the file's length.

#include "FormatModule.h"
#include "ModuleBytes.h"

// Two signatures that differ only in their first byte share one check, which tests byte 19 and
// takes the file size from offset 4.
extern const file_hint file_hint_msa;

namespace {
int header_check_msa(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                     file_recovery* file_recovery_new) {
  const ModuleBytes h(buffer, buffer_size);
  if (h.U8(19) != 0x40) return 0;
  // The stored length is already that of the whole file, so no header size is added.
  return accept_sized(file_recovery_new, file_hint_msa.extension, h.Le32(4));
}

void register_header_check_msa(file_stats_entry* stats) {
  static const unsigned char kHeaders[][4] = {
      {0xFB, 0xFF, 0xFF, 0xFF},
      {0xFC, 0xFF, 0xFF, 0xFF},
  };
  for (const auto& header : kHeaders) register_header_check(0, header, sizeof(header), header_check_msa, stats);
}
}  // namespace

const file_hint file_hint_msa = {"msa", "Mensura", 2147483647, register_header_check_msa};
