// Logic sampler instruments.

#include "FormatModule.h"
#include "ModuleBytes.h"

// Accepts instruments by an eight-byte signature at the start plus a text marker at byte 16, and
// derives no size from the header.
extern const file_hint file_hint_exs;

namespace {
int header_check_exs(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                     file_recovery* file_recovery_new) {
  const ModuleBytes header(buffer, buffer_size);
  // The signature is made of small and zero bytes that unrelated data can also hold, so this
  // marker confirms the match.
  if (!(header.Equals(16, "TBOS"))) return 0;
  accept_match(file_recovery_new, file_hint_exs.extension);
  return 1;
}

void register_header_check_exs(file_stats_entry* stats) {
  static const unsigned char exs_header[] = {0x01, 0x01, 0x00, 0x00, 0x28, 0x00, 0x00, 0x00};
  register_header_check(0, exs_header, sizeof(exs_header), header_check_exs, stats);
}
}  // namespace

const file_hint file_hint_exs = {"exs", "Apple Logic", 1048576, register_header_check_exs};
