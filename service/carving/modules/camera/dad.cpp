// Micae recorder streams: "DHAV" blocks, each giving its length at 12. A recording sized
// to its end claims the blocks that follow its start.

#include "FormatModule.h"
#include "ModuleBytes.h"

// Recognizes recorder streams by a four-byte signature and sizes them by stepping from block to
// block. The header check vets the first block's length and whether the current recording already
// claims it, then hands data_check_dad to the new record for the walk.
extern const file_hint file_hint_dad;

namespace {
constexpr unsigned int kBlockHeader = 16;

data_check_t data_check_dad(const unsigned char* buffer, unsigned int buffer_size, file_recovery* record) {
  return walk_records(buffer, buffer_size, record, kBlockHeader, [](const ModuleBytes& view, uint64_t at) {
    const uint32_t length = view.Le32(at + 12);
    // Zero means no usable block here: the tag is missing, or the length is under 16 and would not
    // even cover the block's own header.
    return view.Equals(at, "DHAV") && length >= kBlockHeader ? uint64_t{length} : uint64_t{0};
  });
}

int header_check_dad(const unsigned char* buffer, unsigned int buffer_size, const file_recovery* current,
                     file_recovery* file_recovery_new) {
  const ModuleBytes h(buffer, buffer_size);
  const uint32_t length = h.Le32(12);
  if (length <= 15) return 0;
  // Both conditions must hold: a current recording whose expected size differs from its file size
  // does not stop a new match.
  if (is_match_of(current, file_hint_dad) && current->expected_size == current->file_size) return 0;
  accept_walked(file_recovery_new, file_hint_dad.extension, data_check_dad);
  file_recovery_new->min_size = length;
  return 1;
}

void register_header_check_dad(file_stats_entry* stats) {
  static const unsigned char header0[] = {0x44, 0x48, 0x41, 0x56};
  register_header_check(0, header0, sizeof(header0), header_check_dad, stats);
}
}  // namespace

const file_hint file_hint_dad = {"dad", "Micae DVR", 2147483647, register_header_check_dad};
