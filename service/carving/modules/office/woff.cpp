// Web Open Font Format: the total length in the header, and the metadata and private blocks
// within it.

#include "FormatModule.h"
#include "ModuleBytes.h"

// Checks that the header's fields agree before trusting its total length, which then goes into
// expected_size for data_check_size.
extern const file_hint file_hint_woff;

namespace {
constexpr uint64_t kHeader = 44;

int header_check_woff(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                      file_recovery* file_recovery_new) {
  const ModuleBytes header(buffer, buffer_size);
  const uint64_t length = header.Be32(8);
  const uint64_t metaOffset = header.Be32(24);
  const uint64_t privateOffset = header.Be32(36);
  // Zero reads the same in either byte order, so the little-endian read does no harm in a
  // big-endian header.
  if (length < kHeader || header.Le16(14) != 0) return 0;
  // An offset of 0 means the block is absent.
  if ((metaOffset != 0 && metaOffset < kHeader) || (privateOffset != 0 && privateOffset < kHeader)) return 0;
  // The sums are 64-bit and cannot wrap. A length of 1000 with metadata at 900 of 120 bytes is
  // refused, as 1020 > 1000.
  if (length < metaOffset + header.Be32(28) || length < privateOffset + header.Be32(40)) return 0;
  reset_file_recovery(file_recovery_new);
  file_recovery_new->extension = file_hint_woff.extension;
  file_recovery_new->expected_size = length;
  file_recovery_new->data_check = data_check_size;
  return 1;
}

void register_header_check_woff(file_stats_entry* stats) {
  register_header_check(0, "wOFF", 4, header_check_woff, stats);
}
}  // namespace

const file_hint file_hint_woff = {"woff", "Web Open Font Format", 2147483647, register_header_check_woff};
