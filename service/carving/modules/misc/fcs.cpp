// Flow Cytometry Standard 3.0: the header gives the segments' offsets as decimal text; ends that
// do not fit there stand as keywords in the text segment.

#include "FormatModule.h"
#include "ModuleBytes.h"

#include <algorithm>
#include <string_view>

extern const file_hint file_hint_fcs;

namespace {
constexpr uint64_t kSmallest = 58;
constexpr int kLongestNumber = 19;  // more digits would not fit 64 bits

bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// Leading blanks, then digits; a blank after a digit or any other character gives 0.
uint64_t HeaderField(const ModuleBytes& h, uint64_t at) {
  uint64_t value = 0;
  bool digits = false;
  for (uint64_t i = at; i < at + 8; ++i) {
    const uint8_t c = h.U8(i);
    if (c == ' ' && !digits) continue;
    if (!IsDigit(c)) return 0;
    digits = true;
    value = value * 10 + (c - '0');
  }
  return value;
}

// A keyword's value: blanks skipped, digits up to the delimiter or a blank; anything else gives 0.
uint64_t KeywordValue(const ModuleBytes& h, uint64_t at, uint8_t delimiter) {
  uint64_t value = 0;
  int digits = 0;
  for (uint64_t i = at; i < h.Size(); ++i) {
    const uint8_t c = h.U8(i);
    if (c == ' ' && digits == 0) continue;
    if ((c == delimiter || c == ' ') && digits > 0) return value;
    if (!IsDigit(c) || ++digits > kLongestNumber) return 0;
    value = value * 10 + (c - '0');
  }
  return value;
}

int header_check_fcs(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                     file_recovery* file_recovery_new) {
  const ModuleBytes h(buffer, buffer_size);
  const uint64_t text_begin = HeaderField(h, 10), text_end = HeaderField(h, 18);
  const uint64_t data_begin = HeaderField(h, 26);
  uint64_t data_end = HeaderField(h, 34);
  const uint64_t analysis_begin = HeaderField(h, 42);
  uint64_t analysis_end = HeaderField(h, 50);
  uint64_t stext_end = 0;
  if (text_end < text_begin || data_end < data_begin || analysis_end < analysis_begin) return 0;
  const uint64_t n = std::min<uint64_t>(text_end, buffer_size);
  if ((data_end == 0 || analysis_end == 0) && text_begin < buffer_size && n != 0) {
    const uint8_t delimiter = h.U8(text_begin);
    const auto keyword = [&](uint64_t at, std::string_view name) {
      return h.Equals(at, name) && h.U8(at + name.size()) == delimiter;
    };
    for (uint64_t i = 9; i < n; ++i) {
      if (h.U8(i - 9) != delimiter) continue;
      const uint64_t at = i - 8;
      if (keyword(at, "$ENDDATA"))
        data_end = KeywordValue(h, at + 9, delimiter);
      else if (keyword(at, "$ENDSTEXT"))
        stext_end = KeywordValue(h, at + 10, delimiter);
      else if (keyword(at, "$ENDANALYSIS"))
        analysis_end = KeywordValue(h, at + 13, delimiter);
    }
  }
  accept_sized(file_recovery_new, file_hint_fcs.extension, std::max({analysis_end, data_end, stext_end}) + 9);
  file_recovery_new->min_size = kSmallest;
  return 1;
}

void register_header_check_fcs(file_stats_entry* stats) {
  register_header_check(0, "FCS3.0", 6, header_check_fcs, stats);
}
}  // namespace

const file_hint file_hint_fcs = {"fcs", "Flow Cytometry Standard 3.0", 2147483647, register_header_check_fcs};
