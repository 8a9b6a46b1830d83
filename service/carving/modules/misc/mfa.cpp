// Multimedia Fusion projects.

#include "FormatModule.h"

// Accepts a project on its eight-byte signature at offset 0 and attaches the shared end check.
extern const file_hint file_hint_mfa;

namespace {
int header_check_mfa(const unsigned char*, unsigned int, const file_recovery*, file_recovery* file_recovery_new) {
  accept_match(file_recovery_new, file_hint_mfa.extension);
  // The header gives no size here, so judging the end of the recovered file is left to
  // file_check_module_end.
  file_recovery_new->file_check = file_check_module_end;
  return 1;
}

void register_header_check_mfa(file_stats_entry* stats) {
  static const unsigned char header0[] = {0x4D, 0x4D, 0x46, 0x32, 0x04, 0x00, 0x00, 0x00};
  register_header_check(0, header0, sizeof(header0), header_check_mfa, stats);
}
}  // namespace

const file_hint file_hint_mfa = {"mfa", "The Games Factory Multimedia Fusion Files", 2147483647,
                                 register_header_check_mfa};
