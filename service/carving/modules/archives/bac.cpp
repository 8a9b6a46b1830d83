// Bacula volumes: blocks, each with its length and the block marker in its header.

#include "FormatModule.h"
#include "ModuleBytes.h"

// Follows a volume block by block to find where it ends. The header check takes the first block's
// length as the minimum size and installs the data check, which walks on through each new view.
// expected_size carries the walk's position from call to call, so it must start at 0.
extern const file_hint file_hint_bac;

namespace {
constexpr unsigned int kBlockHeader = 24;
constexpr unsigned int kSmallestView = 48;

uint64_t BlockLength(const ModuleBytes& bytes, uint64_t at) {
  const uint32_t length = bytes.Be32(at + 4);
  // Zero ends the walk; a length under 24 counts as a wrong block, because the next step would
  // land inside this block's own header.
  return bytes.Equals(at + 12, "BB02") && length >= kBlockHeader ? length : 0;
}

data_check_t data_check_bac(const unsigned char* buffer, unsigned int buffer_size, file_recovery* file_recovery) {
  if (buffer_size < kSmallestView) {
    file_recovery->data_check = nullptr;
    return data_check_continue;
  }
  return walk_records(buffer, buffer_size, file_recovery, kBlockHeader, BlockLength);
}

int header_check_bac(const unsigned char* buffer, unsigned int buffer_size, const struct file_recovery*,
                     struct file_recovery* file_recovery_new) {
  const ModuleBytes header(buffer, buffer_size);
  const uint32_t length = header.Be32(4);
  if (length < kBlockHeader) return 0;
  accept_match(file_recovery_new, file_hint_bac.extension);
  file_recovery_new->min_size = length;
  // The walk reads the first block again: a length of 64512 moves expected_size to 64512, where
  // the next header is looked for.
  file_recovery_new->expected_size = 0;
  file_recovery_new->data_check = data_check_bac;
  return 1;
}

void register_header_check_bac(file_stats_entry* stats) {
  static const unsigned char bac_header[] = {0x00, 0x00, 0x00, 0x00, 'B', 'B', '0', '2'};
  register_header_check(8, bac_header, sizeof(bac_header), header_check_bac, stats);
}
}  // namespace

const file_hint file_hint_bac = {"bac", "Bacula backup", 2147483647, register_header_check_bac};
