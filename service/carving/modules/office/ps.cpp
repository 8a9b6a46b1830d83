// PostScript: sized up to its "%%EOF"; Encapsulated PostScript is only recognised.

#include "FormatModule.h"
#include "ModuleBytes.h"

// Tells the two kinds apart by the first line, then lets data_check_ps look for the end of a plain
// document as data arrives. In its buffer the midpoint corresponds to file_size.
extern const file_hint file_hint_ps;

namespace {
constexpr uint64_t kVersionStart = 11;
constexpr uint64_t kVersionEnd = 20;

data_check_t data_check_ps(const unsigned char* buffer, unsigned int buffer_size, file_recovery* file_recovery) {
  // Below 8 bytes half - 4 would wrap around, being unsigned.
  if (buffer_size <= 8) return data_check_continue;
  const uint64_t half = buffer_size / 2;
  const int64_t found = ModuleBytes(buffer, buffer_size).Find("%%EOF", half - 4, buffer_size);
  if (found >= 0) {
    // The mark may start up to 4 bytes before file_size.
    const int64_t end = static_cast<int64_t>(file_recovery->file_size) + (found - static_cast<int64_t>(half)) + 5;
    // With half 512, file_size 4096 and the mark at 510, the end is 4096 - 2 + 5 = 4099.
    file_recovery->expected_size = static_cast<uint64_t>(end);
    return data_check_stop;
  }
  file_recovery->expected_size = file_recovery->file_size + half;
  return data_check_continue;
}

int header_check_ps(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                    file_recovery* file_recovery_new) {
  const ModuleBytes header(buffer, buffer_size);
  // In "%!PS-Adobe-3.0 EPSF-3.0" the mark starts at 15. Stopping at the newline keeps the search
  // in the first line.
  for (uint64_t at = kVersionStart; at < kVersionEnd && header.U8(at) != '\n'; ++at)
    if (header.Equals(at, "EPSF-")) return accept_match(file_recovery_new, "eps");
  accept_match(file_recovery_new, file_hint_ps.extension);
  file_recovery_new->data_check = data_check_ps;
  return 1;
}

void register_header_check_ps(file_stats_entry* stats) {
  register_header_check(0, "%!PS-Adobe-", 11, header_check_ps, stats);
}
}  // namespace

const file_hint file_hint_ps = {"ps", "PostScript or Encapsulated PostScript document", 2147483647,
                                register_header_check_ps};
