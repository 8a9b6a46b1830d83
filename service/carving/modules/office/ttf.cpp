// TrueType font: the table directory's search fields follow from its table count; the file ends
// with the table that ends last, when the whole directory is in the header probe.

#include "FormatModule.h"
#include "ModuleBytes.h"

#include <algorithm>

extern const file_hint file_hint_ttf;

namespace {
constexpr uint64_t kDirectory = 12;
constexpr uint64_t kEntry = 16;

int header_check_ttf(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                     file_recovery* file_recovery_new) {
  const ModuleBytes header(buffer, buffer_size);
  const uint64_t tables = header.Be16(4);
  uint64_t selector = 0;
  while (tables >= 2 && (uint64_t{2} << selector) <= tables) ++selector;
  const uint64_t searchRange = kEntry << selector;
  if (header.Be16(8) != selector || header.Be16(6) != searchRange || searchRange + header.Be16(10) != kEntry * tables)
    return 0;
  accept_match(file_recovery_new, file_hint_ttf.extension);
  if (buffer_size < kEntry * tables + kDirectory) return 1;
  uint64_t end = 0;
  for (uint64_t i = 0; i < tables; ++i) {
    const uint64_t entry = kDirectory + kEntry * i;
    end = std::max(end, (uint64_t{header.Be32(entry + 8)} + header.Be32(entry + 12) + 3) / 4 * 4);
  }
  file_recovery_new->expected_size = end;
  file_recovery_new->data_check = data_check_size;
  return 1;
}

void register_header_check_ttf(file_stats_entry* stats) {
  static const unsigned char ttf_header[] = {0x00, 0x01, 0x00, 0x00, 0x00};
  register_header_check(0, ttf_header, sizeof(ttf_header), header_check_ttf, stats);
}
}  // namespace

const file_hint file_hint_ttf = {"ttf", "TrueType Font", 2147483647, register_header_check_ttf};
