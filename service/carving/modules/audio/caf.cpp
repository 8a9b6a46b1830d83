// Core Audio files: chunks of 12-byte headers from offset 8.

#include "FormatModule.h"
#include "ModuleBytes.h"

extern const file_hint file_hint_caf;

namespace {
constexpr unsigned int kChunkHeader = 12;

// A chunk of size -1 runs to the end of the file: nothing after it can size the file.
data_check_t data_check_caf(const unsigned char* buffer, unsigned int buffer_size, file_recovery* file_recovery) {
  const ModuleBytes view(buffer, buffer_size);
  for (;;) {
    const int64_t at = ViewIndex(*file_recovery, buffer_size);
    if (at < 0 || at + kChunkHeader >= buffer_size) return data_check_continue;
    // No chunk type starts with a zero byte: the file ended before it (its last byte is kept).
    if (view.U8(static_cast<uint64_t>(at)) == 0) return data_check_stop;
    const uint64_t size = view.Be(static_cast<uint64_t>(at) + 4, 8);
    if (size >> 63) {
      file_recovery->data_check = nullptr;
      return data_check_stop;
    }
    if (size + kChunkHeader > UINT64_MAX - file_recovery->expected_size) return data_check_stop;
    file_recovery->expected_size += size + kChunkHeader;
  }
}

int header_check_caf(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                     file_recovery* file_recovery_new) {
  const ModuleBytes header(buffer, buffer_size);
  if (!(header.U8(12) < 0x80)) return 0;
  accept_match(file_recovery_new, file_hint_caf.extension);
  file_recovery_new->min_size = 20;
  file_recovery_new->expected_size = 8;
  file_recovery_new->data_check = data_check_caf;
  return 1;
}

void register_header_check_caf(file_stats_entry* stats) {
  static const unsigned char caf_header[] = {'c', 'a', 'f', 'f', 0x00, 0x01, 0x00, 0x00, 'd', 'e', 's', 'c'};
  register_header_check(0, caf_header, sizeof(caf_header), header_check_caf, stats);
}
}  // namespace

const file_hint file_hint_caf = {"caf", "Core Audio Format", 2147483647, register_header_check_caf};
