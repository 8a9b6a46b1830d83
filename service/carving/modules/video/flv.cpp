// Flash video: tags, each followed by a field that repeats its length. The last tag's data
// size is kept with the match, so interleaved candidates do not disturb each other.

#include "FormatModule.h"
#include "ModuleBytes.h"

extern const file_hint file_hint_flv;

namespace {
constexpr unsigned int kTagBytes = 15;  // previous-tag size and tag header
constexpr uint64_t kTagHeader = 11;
// Writers may leave the first previous-tag size at 0.
constexpr uint64_t kUntestedZeroBelow = 4096;

data_check_t data_check_flv(const unsigned char* buffer, unsigned int buffer_size, file_recovery* file_recovery) {
  const ModuleBytes view(buffer, buffer_size);
  for (;;) {
    const int64_t signedAt = ViewIndex(*file_recovery, buffer_size);
    if (signedAt < 0 || signedAt + kTagBytes >= buffer_size) return data_check_continue;
    const auto at = static_cast<uint64_t>(signedAt);
    const uint64_t cursor = file_recovery->expected_size;
    const uint32_t previous = view.Be32(at);
    if (previous != file_recovery->walk_state + kTagHeader && !(previous == 0 && cursor < kUntestedZeroBelow))
      return data_check_error;
    const uint64_t dataSize = view.Be(at + 5, 3);
    file_recovery->walk_state = dataSize;
    if (view.U8(at + 4) >= 64 || dataSize == 0 || !view.Zero(at + 12, 3)) {
      file_recovery->expected_size = cursor + 4;
      return data_check_stop;
    }
    file_recovery->expected_size = cursor + kTagBytes + dataSize;
  }
}

int header_check_flv(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                     file_recovery* file_recovery_new) {
  const ModuleBytes header(buffer, buffer_size);
  const uint32_t headerLength = header.Be32(5);
  if ((header.U8(4) & ~0x05) != 0 || headerLength < 9) return 0;
  accept_match(file_recovery_new, file_hint_flv.extension);
  file_recovery_new->expected_size = headerLength;
  file_recovery_new->data_check = data_check_flv;
  return 1;
}

void register_header_check_flv(file_stats_entry* stats) {
  static const unsigned char flv_header[] = {'F', 'L', 'V', 0x01};
  register_header_check(0, flv_header, sizeof(flv_header), header_check_flv, stats);
}
}  // namespace

const file_hint file_hint_flv = {"flv", "Macromedia", 2147483647, register_header_check_flv};
