// Game Maker projects: the version number in the signature names the file.

#include "FormatModule.h"
#include "ModuleBytes.h"

#include <algorithm>
#include <iterator>

// Recognises projects by an eight-byte signature with a version inside, and picks the extension
// from that version. The table kVersions drives both steps: registration builds one signature per
// row, and the check looks the row up again.
extern const file_hint file_hint_gm6;

namespace {
struct Version {
  uint8_t low, high;
  const char* extension;
};
// Rows hold the version low byte first: 0x2A, 0x03 is 0x032A, or 810, and gives "gm81". A new row
// is registered and recognised without other changes.
constexpr Version kVersions[] = {
    {0x2A, 0x03, "gm81"}, {0x20, 0x03, "gmk"}, {0xBE, 0x02, "gmk"}, {0xBD, 0x02, "gmk"},
    {0x6C, 0x02, "gmk"},  {0x58, 0x02, "gm6"}, {0x12, 0x02, "gmd"}, {0x08, 0x02, "gmd"},
    {0xFE, 0x01, "gmd"},  {0xF4, 0x01, "gmd"}, {0xAE, 0x01, "gmd"},
};

int header_check_gm6(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                     file_recovery* file_recovery_new) {
  const ModuleBytes h(buffer, buffer_size);
  for (const Version& version : kVersions)
    if (h.U8(4) == version.low && h.U8(5) == version.high) return accept_match(file_recovery_new, version.extension);
  return 0;
}

void register_header_check_gm6(file_stats_entry* stats) {
  // Static, so the signatures outlast the call; the local header below is gone after each pass.
  static unsigned char headers[std::size(kVersions)][8];
  for (size_t i = 0; i < std::size(kVersions); ++i) {
    const unsigned char header[] = {0x91, 0xD5, 0x12, 0x00, kVersions[i].low, kVersions[i].high, 0x00, 0x00};
    std::copy(std::begin(header), std::end(header), headers[i]);
    register_header_check(0, headers[i], sizeof(headers[i]), header_check_gm6, stats);
  }
}
}  // namespace

const file_hint file_hint_gm6 = {"gm6", "Game Maker (4.3 - 8.1)", 2147483647, register_header_check_gm6};
