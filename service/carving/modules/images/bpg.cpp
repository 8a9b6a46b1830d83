// Better Portable Graphics: width, height and picture length as 7-bit groups after the magic.

#include "FormatModule.h"
#include "ModuleBytes.h"

#include <optional>

// Recognises an image by its magic and three variable-length numbers, and sizes it from the third.
// The numbers have no fixed offsets, so they must be read in order, each starting where the last
// ended.
extern const file_hint file_hint_bpg;

namespace {
constexpr uint64_t kFirstNumber = 6;
constexpr int kLongestNumber = 5;

// A number of 7-bit groups, most significant first, a set top bit meaning that more follow.
std::optional<uint64_t> ReadGroups(const ModuleBytes& header, uint64_t& at) {
  uint64_t value = 0;
  for (int i = 0; i < kLongestNumber && at < header.Size(); ++i) {
    const uint8_t byte = header.U8(at++);
    // Bytes 85 00 give 5 << 7, or 640.
    value = value << 7 | (byte & 0x7F);
    if ((byte & 0x80) == 0) return value;
  }
  // Reached when the buffer runs out or the fifth byte still announces another.
  return std::nullopt;
}

int header_check_bpg(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                     file_recovery* file_recovery_new) {
  const ModuleBytes header(buffer, buffer_size);
  uint64_t at = kFirstNumber;
  const auto width = ReadGroups(header, at);
  // Read only if the width was complete; a failure passes down to the length test.
  const auto height = width ? ReadGroups(header, at) : std::nullopt;
  const auto length = height ? ReadGroups(header, at) : std::nullopt;
  if (!length || *width == 0 || *height == 0) return 0;
  reset_file_recovery(file_recovery_new);
  file_recovery_new->extension = file_hint_bpg.extension;
  // By now the position is just past the numbers: at 12 with a length of 1000, the size is 1012. A
  // zero length falls back to the hint's maximum.
  file_recovery_new->expected_size = *length == 0 ? file_hint_bpg.max_file_size : at + *length;
  file_recovery_new->data_check = data_check_size;
  file_recovery_new->file_check = file_check_module_end;
  return 1;
}

void register_header_check_bpg(file_stats_entry* stats) {
  static const unsigned char bpg_header[] = {'B', 'P', 'G', 0xFB};
  register_header_check(0, bpg_header, sizeof(bpg_header), header_check_bpg, stats);
}
}  // namespace

const file_hint file_hint_bpg = {"bpg", "Better Portable Graphics image", 8388608, register_header_check_bpg};
