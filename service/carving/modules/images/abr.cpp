// Adobe Brush: "8BIM" blocks, each with a big-endian length; sized by walking the blocks.

#include "FormatModule.h"
#include "ModuleBytes.h"

// Recognises a brush file by its first block and by walking the block chain as far as the probe
// reaches. The same step, length plus 12, drives the later data check, which hands the walk to
// walk_records.
extern const file_hint file_hint_abr;

namespace {
constexpr unsigned int kBlockHeader = 12;
constexpr uint64_t kLastBlockStart = 500;

data_check_t data_check_abr(const unsigned char* buffer, unsigned int buffer_size, file_recovery* file_recovery) {
  return walk_records(buffer, buffer_size, file_recovery, kBlockHeader, [](const ModuleBytes& view, uint64_t at) {
    // Widened before the addition, so a length near 4 GiB does not wrap. Zero is returned where no
    // block starts.
    return view.Equals(at, "8BIM") ? uint64_t{view.Be32(at + 8)} + kBlockHeader : 0;
  });
}

int header_check_abr(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                     file_recovery* file_recovery_new) {
  const ModuleBytes header(buffer, buffer_size);
  // The first block starts at 4. Each step is at least 12 bytes, so a zero length cannot stall the
  // loop.
  for (uint64_t at = 4; at + kBlockHeader < buffer_size && at < kLastBlockStart;
       at += uint64_t{header.Be32(at + 8)} + kBlockHeader)
    if (!header.Equals(at, "8BIM")) return 0;
  reset_file_recovery(file_recovery_new);
  file_recovery_new->extension = file_hint_abr.extension;
  // End of the first block: 4 bytes before it, 12 of header, then its data. A length of 100 gives
  // 116.
  file_recovery_new->expected_size = uint64_t{header.Be32(12)} + 16;
  file_recovery_new->min_size = file_recovery_new->expected_size;
  file_recovery_new->data_check = data_check_abr;
  file_recovery_new->file_check = file_check_module_end;
  return 1;
}

void register_header_check_abr(file_stats_entry* stats) {
  static const unsigned char abr_header[] = {0x00, 0x02, '8', 'B', 'I', 'M', 's', 'a', 'm', 'p', 0x00};
  register_header_check(2, abr_header, sizeof(abr_header), header_check_abr, stats);
}
}  // namespace

const file_hint file_hint_abr = {"abr", "Adobe Brush", 2147483647, register_header_check_abr};
