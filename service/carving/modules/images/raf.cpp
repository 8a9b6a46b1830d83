// Fujifilm raw: three (offset, length) pairs of the file's parts; the file ends with the last.

#include "FormatModule.h"
#include "ModuleBytes.h"

#include <algorithm>

// Recognises Fujifilm raw files and works out their length from the header, as the furthest end
// among three big-endian offset and length pairs.
extern const file_hint file_hint_raf;

namespace {
constexpr uint64_t kHeaderEnd = 108;

int header_check_raf(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                     file_recovery* file_recovery_new) {
  const ModuleBytes header(buffer, buffer_size);
  uint64_t end = 0;
  for (uint64_t pair = 84; pair <= 100; pair += 8) {
    const uint64_t offset = header.Be32(pair);
    // A part may not start inside the 108 header bytes, but an offset of 0 passes.
    if (offset != 0 && offset < kHeaderEnd) return 0;
    // The sum is 64-bit, so two large 32-bit fields cannot wrap; offset 148 with length 1000 gives
    // an end of 1148.
    end = std::max(end, offset + header.Be32(pair + 4));
  }
  // Three empty pairs leave end at 0 and are refused here.
  if (end < kHeaderEnd) return 0;
  reset_file_recovery(file_recovery_new);
  file_recovery_new->extension = file_hint_raf.extension;
  file_recovery_new->expected_size = end;
  if (header.Equals(60, "01")) file_recovery_new->data_check = data_check_size;
  file_recovery_new->file_check = file_check_module_end;
  return 1;
}

void register_header_check_raf(file_stats_entry* stats) {
  register_header_check(0, "FUJIFILMCCD-RAW ", 16, header_check_raf, stats);
}
}  // namespace

const file_hint file_hint_raf = {"raf", "Raw Fujifilm picture", 2147483647, register_header_check_raf};
