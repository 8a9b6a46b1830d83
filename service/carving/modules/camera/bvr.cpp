// Blue Iris recordings: "BLUE" blocks of 32 header bytes and the data length at 12; a block of
// no data is the last. A block header inside a recording is no new file.

#include "FormatModule.h"
#include "ModuleBytes.h"

extern const file_hint file_hint_bvr;

namespace {
constexpr unsigned int kBlockHeader = 32;

data_check_t data_check_bvr(const unsigned char* buffer, unsigned int buffer_size, file_recovery* record) {
  return walk_blocks(buffer, buffer_size, record, 16, [](const ModuleBytes& view, uint64_t at) {
    if (!view.Equals(at, "BLUE")) return BlockStep{};
    const uint32_t data = view.Le32(at + 12);
    return BlockStep{kBlockHeader + uint64_t{data}, data == 0};
  });
}

int header_check_bvr(const unsigned char*, unsigned int, const file_recovery* current,
                     file_recovery* file_recovery_new) {
  if (is_match_of(current, file_hint_bvr)) return 0;
  return accept_walked(file_recovery_new, file_hint_bvr.extension, data_check_bvr);
}

void register_header_check_bvr(file_stats_entry* stats) {
  static const unsigned char header0[] = {0x42, 0x4C, 0x55, 0x45, 0x20, 0x00, 0x10, 0x00};
  register_header_check(0, header0, sizeof(header0), header_check_bvr, stats);
}
}  // namespace

const file_hint file_hint_bvr = {"bvr", "Blue Iris DVR", 2147483647, register_header_check_bvr};
