// RT60 recorder video (XviD); a header inside a recording is no new file.

#include "FormatModule.h"
#include "ModuleBytes.h"

// Recognizes RT60 video by a signature that idx.cpp registers as well; the tag at 8 settles which
// format it is, since indexes are told by a second "RT60" at 24.
extern const file_hint file_hint_dvr;

namespace {
int header_check_dvr(const unsigned char* buffer, unsigned int buffer_size, const file_recovery* current,
                     file_recovery* file_recovery_new) {
  const ModuleBytes h(buffer, buffer_size);
  // Either a missing tag or a current file that is already a dvr recording declines the match.
  if (!h.Equals(8, "XVID") || is_match_of(current, file_hint_dvr)) return 0;
  accept_match(file_recovery_new, file_hint_dvr.extension);
  file_recovery_new->min_size = 16;
  return 1;
}

void register_header_check_dvr(file_stats_entry* stats) {
  static const unsigned char header0[] = {0x52, 0x54, 0x36, 0x30};
  register_header_check(0, header0, sizeof(header0), header_check_dvr, stats);
}
}  // namespace

const file_hint file_hint_dvr = {"dvr", "RT60", 2147483647, register_header_check_dvr};
