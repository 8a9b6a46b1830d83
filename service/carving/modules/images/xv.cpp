// XV thumbnail: "P7 332" and a line of text.

#include "FormatModule.h"
#include "ModuleBytes.h"

// Recognises XV thumbnails by their first line and a short look at the text after it, without
// setting a size.
extern const file_hint file_hint_xv;

namespace {
int header_check_xv(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                    file_recovery* file_recovery_new) {
  const ModuleBytes header(buffer, buffer_size);
  // The signature fills bytes 0 to 6, so these are the first three characters of the next line.
  for (uint64_t i = 7; i < 10; ++i)
    if (!IsPrintable(header.U8(i))) return 0;
  return accept_match(file_recovery_new, file_hint_xv.extension);
}

void register_header_check_xv(file_stats_entry* stats) {
  register_header_check(0, "P7 332\n", 7, header_check_xv, stats);
}
}  // namespace

const file_hint file_hint_xv = {"xv", "XV thumbnail image", 2147483647, register_header_check_xv};
