// MPEG program streams and elementary video: a chain of start-code elements (00 00 01 and a
// code byte), each of a length its own header gives.

#include "FormatModule.h"
#include "ModuleBytes.h"

// Tells real MPEG data from chance start codes by testing fixed bits and by following element
// lengths. Each header check first tests the fields of its own start code, then has ElementsChain
// step through the start of the buffer. mpg_element_length supplies the step for that test and
// also for data_check_mpg, so a change to it affects both detection and the measured file size.
// Accepted files start with an expected size of 0, which makes the walk begin again at the first
// element.
extern const file_hint file_hint_mpg;

namespace {
// The furthest byte read for a length is at offset 13, in an MPEG-2 pack header, so 14 bytes must
// be in view.
constexpr unsigned int kElementHeader = 14;
// Elements are walked from the start while they begin this early.
constexpr uint64_t kLastWalkedStart = 497;

bool Bit(const ModuleBytes& bytes, uint64_t at, uint8_t mask) { return (bytes.U8(at) & mask) != 0; }

// The top bits 01 of byte 4 distinguish this pack from the MPEG-1 form; the other tested bits are
// markers that the format fixes at 1 between the parts of the clock and after the rate.
bool IsMpeg2Pack(const ModuleBytes& b, uint64_t at) {
  return (b.U8(at + 4) & 0xC4) == 0x44 && Bit(b, at + 6, 0x04) && Bit(b, at + 8, 0x04) && Bit(b, at + 9, 0x01) &&
         (b.U8(at + 12) & 0x03) == 0x03;
}

// Byte 4 starts with 0010 and ends in a marker bit. This form has no stuffing count and is 12
// bytes long.
bool IsMpeg1Pack(const ModuleBytes& b, uint64_t at) {
  return (b.U8(at + 4) & 0xF1) == 0x21 && Bit(b, at + 6, 0x01) && Bit(b, at + 8, 0x01) && Bit(b, at + 9, 0x80) &&
         Bit(b, at + 11, 0x01);
}

uint64_t ExtensionLength(const ModuleBytes& b, uint64_t at) {
  const uint8_t kind = b.U8(at + 4);
  // The high nibble of byte 4 names the extension, and a marker bit confirms it before a length is
  // given.
  if ((kind >> 4) == 1 && Bit(b, at + 7, 0x01)) return 10;
  // The low bit of byte 4 announces 3 bytes of colour description. They move the marker bit from
  // byte 6 to byte 9 and the length from 9 to 12.
  if ((kind & 0xF1) == 0x21 && Bit(b, at + 9, 0x02)) return 12;
  if ((kind & 0xF1) == 0x20 && Bit(b, at + 6, 0x02)) return 9;
  if ((kind >> 4) == 4) return Bit(b, at + 8, 0x40) ? 11 : 9;
  return 0;
}

// The length of the element at `at`, or 0 when none starts there.
uint64_t mpg_element_length(const ModuleBytes& b, uint64_t at) {
  if (!(b.U8(at) == 0 && b.U8(at + 1) == 0 && b.U8(at + 2) == 1)) return 0;
  const uint8_t code = b.U8(at + 3);
  switch (code) {
    case 0xB3:  // sequence header, with quantiser matrices when flagged
      if (!Bit(b, at + 10, 0x20)) return 0;
      return (b.U8(at + 11) & 0x03) ? 76 : 12;
    case 0xB5:
      return ExtensionLength(b, at);
    case 0xB8:  // group of pictures
      return Bit(b, at + 5, 0x40) ? 8 : 0;
    case 0xB9:  // end code
      return 4;
    case 0xBA:
      // The low three bits of byte 13 count stuffing bytes, so the header takes 14 to 21 bytes:
      // 0xF8 gives 14 and 0xFB gives 17.
      if (IsMpeg2Pack(b, at)) return 14 + (b.U8(at + 13) & 0x07);
      return IsMpeg1Pack(b, at) ? 12 : 0;
    default:
      // The 16-bit length excludes the start code and itself, 6 bytes in all: 0x07EC is 2028, so
      // the element takes 2034. Codes outside these ranges give 0 and end the chain.
      if (code == 0xBB || (code >= 0xBD && code <= 0xEF)) return uint64_t{b.Be16(at + 4)} + 6;
      return 0;
  }
}

data_check_t data_check_mpg(const unsigned char* buffer, unsigned int buffer_size, file_recovery* file_recovery) {
  return walk_records(buffer, buffer_size, file_recovery, kElementHeader,
                      [](const ModuleBytes& view, uint64_t at) { return mpg_element_length(view, at); });
}

// Steps from element to element and fails on the first position without one. A 14-byte pack
// followed by a 2034-byte packet leads to 2048, past the last tested start, and passes. Elements
// that begin beyond 497 are not examined.
bool ElementsChain(const ModuleBytes& header) {
  for (uint64_t at = 0; at < header.Size() && at <= kLastWalkedStart;) {
    const uint64_t length = mpg_element_length(header, at);
    if (length == 0) return false;
    at += length;
  }
  return true;
}

int AcceptMpg(file_recovery* file_recovery_new) {
  accept_match(file_recovery_new, file_hint_mpg.extension);
  file_recovery_new->expected_size = 0;
  file_recovery_new->data_check = data_check_mpg;
  return 1;
}

// Expects a pack header the caller has already validated, and compares its clock bytes with those
// of time zero.
bool IsClockZeroPack(const ModuleBytes& b) {
  static const unsigned char kMpeg1Zero[] = {0x21, 0x00, 0x01, 0x00, 0x01};
  if (b.Equals(4, kMpeg1Zero, sizeof(kMpeg1Zero))) return true;
  // The low two bits of byte 8 belong to the clock's extension, so with the marker bit set the
  // byte may be 4 to 7.
  return b.U8(4) == 0x44 && b.U8(5) == 0 && b.U8(6) == 4 && b.U8(7) == 0 && b.U8(8) >= 4 && b.U8(8) <= 7;
}

int header_check_mpg_sequence(const unsigned char* buffer, unsigned int buffer_size,
                              const struct file_recovery* file_recovery, struct file_recovery* file_recovery_new) {
  const ModuleBytes b(buffer, buffer_size);
  // Width and height are 12 bits each and share byte 5. For 720 by 576 the bytes are 2D 02 40; a
  // zero in either dimension is refused.
  const bool width = b.U8(4) != 0 || (b.U8(5) >> 4) != 0;
  const bool height = (b.U8(5) & 0x0F) != 0 || b.U8(6) != 0;
  const uint8_t rates = b.U8(7);
  // Aspect ratio and frame rate take one nibble each, and both must lie between 1 and 14.
  const bool aspectAndRate = rates >= 0x10 && rates <= 0xEF && (rates & 0x0F) != 0 && (rates & 0x0F) != 0x0F;
  // The bit rate is 18 bits long and ends in the top two bits of byte 10, so a value below 0x40
  // there means those bits are zero.
  const bool bitRate = !(b.U8(8) == 0 && b.U8(9) == 0 && b.U8(10) < 0x40);
  if (!(width && height && aspectAndRate && bitRate && Bit(b, 10, 0x20))) return 0;
  if (!ElementsChain(b) || is_match_of(file_recovery, file_hint_mpg)) return 0;
  return AcceptMpg(file_recovery_new);
}

int header_check_mpg_extension(const unsigned char* buffer, unsigned int buffer_size,
                               const struct file_recovery* file_recovery, struct file_recovery* file_recovery_new) {
  const ModuleBytes b(buffer, buffer_size);
  if (!(b.U8(4) >= 0x89 && b.U8(4) <= 0x8F && b.U8(5) >= 0x10 && b.U8(5) <= 0xEF)) return 0;
  if (!ElementsChain(b) || is_match_of(file_recovery, file_hint_mpg)) return 0;
  return AcceptMpg(file_recovery_new);
}

int header_check_mpg_pack(const unsigned char* buffer, unsigned int buffer_size,
                          const struct file_recovery* file_recovery, struct file_recovery* file_recovery_new) {
  const ModuleBytes b(buffer, buffer_size);
  if (!IsMpeg1Pack(b, 0) && !IsMpeg2Pack(b, 0)) return 0;
  if (!ElementsChain(b)) return 0;
  // Inside a stream, only a pack whose clock starts again begins another one.
  if (is_match_of(file_recovery, file_hint_mpg) && !IsClockZeroPack(b)) return 0;
  return AcceptMpg(file_recovery_new);
}

int header_check_mpg_system(const unsigned char* buffer, unsigned int buffer_size,
                            const struct file_recovery* file_recovery, struct file_recovery* file_recovery_new) {
  const ModuleBytes b(buffer, buffer_size);
  // Two marker bits enclose the rate bound in bytes 6 to 8, and byte 11 must have all its bits
  // set.
  if (!(Bit(b, 6, 0x80) && Bit(b, 8, 0x01) && b.U8(11) == 0xFF)) return 0;
  if (!ElementsChain(b) || is_match_of(file_recovery, file_hint_mpg)) return 0;
  return AcceptMpg(file_recovery_new);
}

void register_header_check_mpg(file_stats_entry* stats) {
  static const unsigned char sequence[] = {0x00, 0x00, 0x01, 0xB3};
  static const unsigned char extension[] = {0x00, 0x00, 0x01, 0xB5};
  static const unsigned char pack[] = {0x00, 0x00, 0x01, 0xBA};
  static const unsigned char system[] = {0x00, 0x00, 0x01, 0xBB};
  register_header_check(0, sequence, sizeof(sequence), header_check_mpg_sequence, stats);
  register_header_check(0, extension, sizeof(extension), header_check_mpg_extension, stats);
  register_header_check(0, pack, sizeof(pack), header_check_mpg_pack, stats);
  register_header_check(0, system, sizeof(system), header_check_mpg_system, stats);
}
}  // namespace

const file_hint file_hint_mpg = {"mpg", "Moving Picture Experts Group video", 2147483647, register_header_check_mpg};
