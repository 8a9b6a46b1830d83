// TuxGuitar 1.2 songs: the format name, preceded by its length, in UTF-16LE.

#include "FormatModule.h"

#include <string_view>

// Accepts songs on a signature built at registration; the header check adds no test and sets no
// size.
extern const file_hint file_hint_tg;

namespace {
int header_check_tg(const unsigned char*, unsigned int, const file_recovery*, file_recovery* file_recovery_new) {
  return accept_match(file_recovery_new, file_hint_tg.extension);
}

void register_header_check_tg(file_stats_entry* stats) {
  // The first byte, 0x1b, is 27, the number of characters that follow it.
  constexpr std::string_view kName = "\x1bTuxGuitar File Format - 1.2";
  unsigned char tg_header[2 * kName.size()] = {};
  // Characters go to even positions and the zeroed odd ones stay as high bytes, so 28 characters
  // make 56 bytes.
  for (size_t i = 0; i < kName.size(); ++i) tg_header[2 * i] = static_cast<unsigned char>(kName[i]);
  register_header_check(0, tg_header, sizeof(tg_header), header_check_tg, stats);
}
}  // namespace

const file_hint file_hint_tg = {"tg", "Tux Guitar 1.2", 2147483647, register_header_check_tg};
