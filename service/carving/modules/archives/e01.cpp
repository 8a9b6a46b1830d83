// EnCase evidence files: the segment number names the segment's extension (E01 ... E99, F00 ...).

#include "FormatModule.h"
#include "ModuleBytes.h"

#include <array>

extern const file_hint file_hint_e01;

namespace {
// Segment numbers past Z99 name no extension a file system would take; they keep the first one.
constexpr unsigned int kNamedSegments = ('Z' - 'E' + 1) * 100;

using SegmentName = std::array<char, 4>;

constexpr std::array<SegmentName, kNamedSegments> MakeSegmentNames() {
  std::array<SegmentName, kNamedSegments> names{};
  for (unsigned int n = 0; n < kNamedSegments; ++n)
    names[n] = {static_cast<char>('E' + n / 100), static_cast<char>('0' + n / 10 % 10), static_cast<char>('0' + n % 10),
                '\0'};
  return names;
}

// Constant texts: every match keeps its own extension, whatever segments come after it.
constexpr std::array<SegmentName, kNamedSegments> kSegmentNames = MakeSegmentNames();

int header_check_e01(const unsigned char* buffer, unsigned int buffer_size, const struct file_recovery*,
                     struct file_recovery* file_recovery_new) {
  const uint16_t segment = ModuleBytes(buffer, buffer_size).Le16(9);
  return accept_match(file_recovery_new,
                      segment < kNamedSegments ? kSegmentNames[segment].data() : file_hint_e01.extension);
}

void register_header_check_e01(file_stats_entry* stats) {
  static const unsigned char e01_header[] = {'E', 'V', 'F', 0x09, 0x0D, 0x0A, 0xFF, 0x00, 0x01};
  register_header_check(0, e01_header, sizeof(e01_header), header_check_e01, stats);
}
}  // namespace

const file_hint file_hint_e01 = {"E01", "Encase", 2147483647, register_header_check_e01};
