// ARJ archives: the main header; archives that record their own length give the size.

#include "FormatModule.h"
#include "ModuleBytes.h"

// Backs a signature of only two bytes with range checks on the main header, then accepts the
// archive with its recorded length or, when the length flag is clear, without one.
extern const file_hint file_hint_arj;

namespace {
constexpr uint16_t kLargestBasicHeader = 2600;
constexpr uint8_t kNewestVersion = 12;
constexpr uint8_t kMainHeader = 2;
constexpr uint8_t kVolumeFlag = 0x01;
constexpr uint8_t kLengthFlag = 0x40;
constexpr uint32_t kSmallestArchive = 35;

int header_check_arj(const unsigned char* buffer, unsigned int buffer_size, const struct file_recovery*,
                     struct file_recovery* file_recovery_new) {
  const ModuleBytes header(buffer, buffer_size);
  const uint16_t basic = header.Le16(2);
  const uint8_t version = header.U8(5);
  const uint8_t flags = header.U8(8);
  // A probe that ends before offset 10 reads as zeros there and fails the header type test, so a
  // truncated header is refused.
  if (basic < 1 || basic > kLargestBasicHeader || version < header.U8(6) || version > kNewestVersion ||
      (flags & kVolumeFlag) || header.U8(10) != kMainHeader)
    return 0;
  if (!(flags & kLengthFlag)) return accept_match(file_recovery_new, file_hint_arj.extension);
  const uint32_t length = header.Le32(20);
  // With the flag set, a length of 34 or less refuses the match instead of falling back to an
  // archive of unknown size.
  if (length < kSmallestArchive) return 0;
  return accept_sized(file_recovery_new, file_hint_arj.extension, length);
}

void register_header_check_arj(file_stats_entry* stats) {
  static const unsigned char arj_header[] = {0x60, 0xEA};
  register_header_check(0, arj_header, sizeof(arj_header), header_check_arj, stats);
}
}  // namespace

const file_hint file_hint_arj = {"arj", "ARJ archive", 2147483647, register_header_check_arj};
