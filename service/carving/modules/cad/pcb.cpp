// PCB Wizard boards.

#include "FormatModule.h"

// Boards are recognized by eight bytes at offset 0, without reading further.
extern const file_hint file_hint_pcb;

namespace {
int header_check_pcb(const unsigned char*, unsigned int, const file_recovery*, file_recovery* file_recovery_new) {
  accept_match(file_recovery_new, file_hint_pcb.extension);
  // Equal to the signature's length, so the minimum asks for no data beyond it.
  file_recovery_new->min_size = 8;
  return 1;
}

void register_header_check_pcb(file_stats_entry* stats) {
  static const unsigned char header0[] = {0x44, 0x73, 0x67, 0x00, 0x0A, 0x64, 0x0A, 0x00};
  register_header_check(0, header0, sizeof(header0), header_check_pcb, stats);
}
}  // namespace

const file_hint file_hint_pcb = {"pcb", "PCB Wizard", 2147483647, register_header_check_pcb};
