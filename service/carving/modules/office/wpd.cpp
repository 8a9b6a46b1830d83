// WordPerfect and other Corel documents: the product's file type and version decide whether the
// header holds the file's size or only where the document starts.

#include "FormatModule.h"
#include "ModuleBytes.h"

// Sorts documents by the type at 9 and the version at 10 and 11. One group yields just a least
// size, the document's start; the other yields an exact length for data_check_size; other
// combinations are refused.
extern const file_hint file_hint_wpd;

namespace {
constexpr uint8_t kWordPerfect = 0x0A;
constexpr uint8_t kOtherProduct = 0x2C;

int header_check_wpd(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                     file_recovery* file_recovery_new) {
  const ModuleBytes header(buffer, buffer_size);
  const uint8_t type = header.U8(9);
  const uint8_t major = header.U8(10);
  const uint8_t minor = header.U8(11);
  const uint32_t document = header.Le32(4);
  const uint32_t size = header.Le32(20);
  // Type 0x0A at version 2.0 belongs here, while 2.1 goes on to the size test below.
  const bool startOnly = (type == kOtherProduct && major >= 2 && major <= 4) ||
                         (type == kWordPerfect && (major == 0 || (major == 2 && minor == 0)));
  if (startOnly) {
    if (document < 20) return 0;
    accept_match(file_recovery_new, file_hint_wpd.extension);
    file_recovery_new->min_size = document;
    return 1;
  }
  // The size field fills bytes 20 to 23, so the document cannot start before 24. A start of 512
  // with size 4096 is accepted; with size 300 it is refused.
  if (type != kWordPerfect || major != 2 || document < 24 || size < document) return 0;
  accept_match(file_recovery_new, file_hint_wpd.extension);
  file_recovery_new->expected_size = size;
  file_recovery_new->data_check = data_check_size;
  return 1;
}

void register_header_check_wpd(file_stats_entry* stats) {
  static const unsigned char wpd_header[] = {0xFF, 'W', 'P', 'C'};
  register_header_check(0, wpd_header, sizeof(wpd_header), header_check_wpd, stats);
}
}  // namespace

const file_hint file_hint_wpd = {"wpd", "Corel Documents", 2147483647, register_header_check_wpd};
