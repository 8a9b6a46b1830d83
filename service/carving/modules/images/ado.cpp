// Adobe Duotone Options.

#include "FormatModule.h"
#include "ModuleBytes.h"

// Recognises a file by 8 bytes at offset 44 together with two fixed bytes at its very start.
extern const file_hint file_hint_ado;

namespace {
int header_check_ado(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                     file_recovery* file_recovery_new) {
  const ModuleBytes header(buffer, buffer_size);
  // The registered signature says nothing about offset 0, so this test ties the hit to the start
  // of a file and drops chance matches.
  if (header.U8(0) != 0x00 || header.U8(1) != 0x01) return 0;
  return accept_match(file_recovery_new, file_hint_ado.extension);
}

void register_header_check_ado(file_stats_entry* stats) {
  static const unsigned char ado_header[] = {0x05, 'B', 'l', 'a', 'c', 'k', 0x00, 0x00};
  register_header_check(44, ado_header, sizeof(ado_header), header_check_ado, stats);
}
}  // namespace

const file_hint file_hint_ado = {"ado", "Adobe Duotone Options", 2147483647, register_header_check_ado};
