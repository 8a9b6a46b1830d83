// ZoomBrowser Thumbnail info: recognised by its signature alone, without a size.

#include "FormatModule.h"

// Recognises the format by a long signature at offset 0 and leaves the rest to accept_match; the
// check itself reads no header field.
extern const file_hint file_hint_info;

namespace {
int header_check_info(const unsigned char*, unsigned int, const file_recovery*, file_recovery* file_recovery_new) {
  return accept_match(file_recovery_new, file_hint_info.extension);
}

void register_header_check_info(file_stats_entry* stats) {
  // All twenty bytes must match, the zeros included, which is why the length comes from sizeof and
  // not from a string length.
  static const unsigned char info_header[] = {'z',  'b',  'e',  'x',  0x04, 0x00, 0x00, 0x4C, 0x00, 0x00,
                                              0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00};
  register_header_check(0, info_header, sizeof(info_header), header_check_info, stats);
}
}  // namespace

const file_hint file_hint_info = {"info", "ZoomBrowser Thumbnail info", 2147483647, register_header_check_info};
