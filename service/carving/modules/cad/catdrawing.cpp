// CATIA V5 drawings.

#include "FormatModule.h"

// Drawings are recognized by nine bytes at offset 0; the check itself reads nothing and sets only
// the extension.
extern const file_hint file_hint_catdrawing;

namespace {
int header_check_catdrawing(const unsigned char*, unsigned int, const file_recovery*,
                            file_recovery* file_recovery_new) {
  return accept_match(file_recovery_new, file_hint_catdrawing.extension);
}

void register_header_check_catdrawing(file_stats_entry* stats) {
  // The two closing zeros are part of the match, so the length has to come from sizeof.
  static const unsigned char header0[] = {0x56, 0x35, 0x5F, 0x43, 0x46, 0x56, 0x32, 0x00, 0x00};
  register_header_check(0, header0, sizeof(header0), header_check_catdrawing, stats);
}
}  // namespace

const file_hint file_hint_catdrawing = {"catdrawing", "CATIA", 2147483647, register_header_check_catdrawing};
