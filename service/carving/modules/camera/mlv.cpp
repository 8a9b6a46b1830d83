// Magic Lantern video: blocks with a 4-character type and their length at 4. A file of a
// split recording without a count gives only its header block.

#include "FormatModule.h"
#include "ModuleBytes.h"

extern const file_hint file_hint_mlv;

namespace {
constexpr unsigned int kBlockHeader = 8;

bool IsTypeCharacter(uint8_t c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

data_check_t data_check_mlv(const unsigned char* buffer, unsigned int buffer_size, file_recovery* record) {
  return walk_records(buffer, buffer_size, record, kBlockHeader, [](const ModuleBytes& view, uint64_t at) {
    const uint32_t length = view.Le32(at + 4);
    for (uint64_t i = 0; i < 4; ++i)
      if (!IsTypeCharacter(view.U8(at + i))) return uint64_t{0};
    return length >= 16 ? uint64_t{length} : uint64_t{0};
  });
}

int header_check_mlv(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                     file_recovery* file_recovery_new) {
  const ModuleBytes h(buffer, buffer_size);
  const uint32_t length = h.Le32(4);
  if (length < 52) return 0;
  const uint16_t number = h.Le16(24), count = h.Le16(26);
  // One file of a split recording whose count was not written: only its header block is known.
  const bool part = count == 0 && number != 0;
  if (!part && number != 0 && number >= count) return 0;
  if (part) return accept_sized(file_recovery_new, file_hint_mlv.extension, length);
  return accept_walked(file_recovery_new, file_hint_mlv.extension, data_check_mlv);
}

void register_header_check_mlv(file_stats_entry* stats) {
  static const unsigned char header0[] = {0x4D, 0x4C, 0x56, 0x49};
  register_header_check(0, header0, sizeof(header0), header_check_mlv, stats);
}
}  // namespace

const file_hint file_hint_mlv = {"mlv", "Magic Lantern Video", 2147483647, register_header_check_mlv};
