// Material Exchange Format: KLV packets (16-byte key, BER length, value); the header partition
// pack points at the footer partition, and the walk goes on from there.

#include "FormatModule.h"
#include "ModuleBytes.h"

// Accepts a file by its header partition pack and takes the footer's position from it, so the body
// between them is never walked. The expected size starts as that footer offset, and data_check_mxf
// moves it forward one packet at a time. Both steps have to allow for a length field that varies
// in size.
extern const file_hint file_hint_mxf;

namespace {
const unsigned char kKeyStart[] = {0x06, 0x0E, 0x2B, 0x34};
constexpr uint64_t kKey = 16;
constexpr unsigned int kLongestLengthField = 9;
// 16 key bytes, a 1-byte length and 24 bytes of earlier fields (2 + 2 + 4 + 8 + 8) come before the
// footer offset.
constexpr uint64_t kFooterOffsetShortForm = 41;

// Bytes of the BER length field after its first byte, or -1 for the forms without a length.
int ExtraLengthBytes(uint8_t first) {
  // A first byte below 0x80 is itself the length. Otherwise its low seven bits count the bytes
  // that follow: 0x83 means three, while 0x80 and counts above 8 give -1.
  if (first < 0x80) return 0;
  const int extra = first & 0x7F;
  return extra >= 1 && extra <= 8 ? extra : -1;
}

data_check_t data_check_mxf(const unsigned char* buffer, unsigned int buffer_size, file_recovery* file_recovery) {
  return walk_records(buffer, buffer_size, file_recovery, kKey + kLongestLengthField,
                      [](const ModuleBytes& view, uint64_t at) -> uint64_t {
                        if (!view.Equals(at, kKeyStart, sizeof(kKeyStart))) return 0;
                        const uint8_t first = view.U8(at + kKey);
                        const int extra = ExtraLengthBytes(first);
                        if (extra < 0) return 0;
                        const uint64_t value = extra == 0 ? first : view.Be(at + kKey + 1, static_cast<size_t>(extra));
                        // With length bytes 83 00 10 00 the value is 4096 and the step is 16 + 1 +
                        // 3 + 4096 = 4116.
                        const uint64_t step = kKey + 1 + static_cast<uint64_t>(extra) + value;
                        // An 8-byte length can make the sum wrap, which shows as a step smaller
                        // than the value.
                        return step < value ? 0 : step;
                      });
}

int header_check_mxf(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                     file_recovery* file_recovery_new) {
  const ModuleBytes header(buffer, buffer_size);
  if (header.U8(13) != 2 || header.U8(14) != 4) return 0;
  const uint8_t form = header.U8(kKey);
  // The long forms 0x81 to 0x84 push the field back by their extra bytes, so 0x83 puts it at 44.
  const uint64_t footerAt = kFooterOffsetShortForm + (form >= 0x81 && form <= 0x84 ? form - 0x80 : 0);
  accept_match(file_recovery_new, file_hint_mxf.extension);
  file_recovery_new->expected_size = header.Be(footerAt, 8);
  file_recovery_new->data_check = data_check_mxf;
  return 1;
}

void register_header_check_mxf(file_stats_entry* stats) {
  static const unsigned char mxf_header[] = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x01, 0x0D, 0x01, 0x02};
  register_header_check(0, mxf_header, sizeof(mxf_header), header_check_mxf, stats);
}
}  // namespace

const file_hint file_hint_mxf = {"mxf", "Material Exchange Format", 2147483647, register_header_check_mxf};
