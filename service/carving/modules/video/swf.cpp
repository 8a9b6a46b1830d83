// Flash movies: compressed (CWS) or plain (FWS); the header holds the file length.

#include "FormatModule.h"
#include "ModuleBytes.h"

// Recognises Flash movies by a three-byte signature and a few header fields, and registers the
// checks with the carver. Each signature has its own check function, which tests the version, the
// stored length and the byte at offset 8; the plain form also has its frame rectangle read bit by
// bit. A header that passes goes to AcceptSwf, which fills in the new file's record, while a
// refused header leaves that record untouched.
extern const file_hint file_hint_swf;

namespace {
// Reads the frame rectangle's bit fields, most significant bit first.
class BitReader {
 public:
  BitReader(const ModuleBytes& bytes, uint64_t at) : m_Bytes(bytes), m_Bit(at * 8) {}
  uint64_t Take(unsigned int count) {
    uint64_t value = 0;
    for (unsigned int i = 0; i < count; ++i, ++m_Bit)
      value = value << 1 | ((m_Bytes.U8(m_Bit / 8) >> (7 - m_Bit % 8)) & 1);
    return value;
  }
  // A sign bit, then the magnitude.
  int64_t TakeSigned(unsigned int count) {
    // Zero must be handled first: count - 1 is unsigned and would wrap to a loop of 4294967295
    // steps.
    if (count == 0) return 0;
    const bool negative = Take(1) != 0;
    const auto magnitude = static_cast<int64_t>(Take(count - 1));
    return negative ? -magnitude : magnitude;
  }

 private:
  const ModuleBytes& m_Bytes;
  uint64_t m_Bit;
};

// A first byte of 0x78 is 01111 000 in bits, so each field is 15 bits wide and xMin starts with
// the three bits left over.
bool HasFrameRectangle(const ModuleBytes& header) {
  BitReader bits(header, 8);
  const auto n = static_cast<unsigned int>(bits.Take(5));
  const int64_t xMin = bits.TakeSigned(n);
  const int64_t xMax = bits.TakeSigned(n);
  const int64_t yMin = bits.TakeSigned(n);
  const int64_t yMax = bits.TakeSigned(n);
  return xMin == 0 && yMin == 0 && xMax > 0 && yMax > 0;
}

int AcceptSwf(const ModuleBytes& header, file_recovery* file_recovery_new, const char* extension) {
  accept_match(file_recovery_new, extension);
  file_recovery_new->expected_size = header.Le32(4);
  file_recovery_new->data_check = data_check_size;
  return 1;
}

int header_check_cws(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                     file_recovery* file_recovery_new) {
  const ModuleBytes header(buffer, buffer_size);
  const uint8_t version = header.U8(3);
  // Byte 8 begins the zlib stream, whose low four bits are 8 for deflate, as in 0x78.
  if (version < 6 || version > 20 || (header.U8(8) & 0x0F) != 8 || header.Le32(4) < 9) return 0;
  return AcceptSwf(header, file_recovery_new, "swc");
}

int header_check_fws(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                     file_recovery* file_recovery_new) {
  const ModuleBytes header(buffer, buffer_size);
  const uint8_t version = header.U8(3);
  // A byte of 15 or less at offset 8 gives a field width of 0 or 1 (15 >> 3 is 1), which has no
  // magnitude bits, so xMax could not be positive.
  if (version < 3 || version > 20 || header.Le32(4) <= 8 || header.U8(8) <= 15) return 0;
  if (!HasFrameRectangle(header)) return 0;
  return AcceptSwf(header, file_recovery_new, "swf");
}

void register_header_check_swf(file_stats_entry* stats) {
  static const unsigned char cws_header[] = {'C', 'W', 'S'};
  static const unsigned char fws_header[] = {'F', 'W', 'S'};
  register_header_check(0, cws_header, sizeof(cws_header), header_check_cws, stats);
  register_header_check(0, fws_header, sizeof(fws_header), header_check_fws, stats);
}
}  // namespace

// The extern declaration above gives this const object external linkage; without one it would be
// local to this file.
const file_hint file_hint_swf = {"swf", "Macromedia Flash (Compiled)", 2147483647, register_header_check_swf};
