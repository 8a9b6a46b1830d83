// XML written as UTF-16 with the prolog of an encrypted backup's header.

#include "FormatModule.h"

#include <cstdint>

namespace {
// Stores an ASCII prolog as UTF-16 at compile time and registers those bytes as the signature at
// offset 0; the match is the whole test, so the check just fills in the extension and a 512-byte
// minimum.
constexpr char kProlog[] = "<?xml version=\"1.0\" encoding=\"UTF-16\"?><!--GETRSFileHeaderSize=0x000008";
constexpr size_t kPrologChars = sizeof kProlog - 1;

struct utf16_prolog {
  uint8_t bytes[kPrologChars * 2];
  constexpr utf16_prolog() : bytes{} {
    // The odd bytes keep the zero that bytes{} gave them, which makes the text little-endian: '<'
    // becomes 3C 00.
    for (size_t i = 0; i < kPrologChars; ++i) bytes[2 * i] = static_cast<uint8_t>(kProlog[i]);
  }
};
constexpr utf16_prolog kUtf16Prolog;

int header_check_xml(const unsigned char*, unsigned int, const file_recovery*, file_recovery* file_recovery_new) {
  reset_file_recovery(file_recovery_new);
  file_recovery_new->extension = "xml";
  file_recovery_new->min_size = 512;
  return 1;
}

void register_header_check_xml(file_stats_entry* stats) {
  register_header_check(0, kUtf16Prolog.bytes, sizeof kUtf16Prolog.bytes, header_check_xml, stats);
}
}  // namespace

extern const file_hint file_hint_xml;
const file_hint file_hint_xml = {"xml", "Symantec encrypted xml files", 2147483647, register_header_check_xml};
