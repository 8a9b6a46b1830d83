// Apple Icon Image: the file length at 4, then the first element's type and length.

#include "FormatModule.h"
#include "ModuleBytes.h"

#include <algorithm>
#include <iterator>
#include <string_view>

// Accepts an icon file when its total length and its first element agree, then uses the total as
// the expected size for data_check_size. Later elements are not looked at.
extern const file_hint file_hint_icns;

namespace {
// Each entry is compared as four bytes, so the trailing space in "TOC " counts. A file whose first
// element has a type not listed here is refused.
constexpr std::string_view kElementTypes[] = {"ICON", "ICN#", "icm#", "icm4", "icm8", "ics#", "ics4", "ics8", "is32",
                                              "s8mk", "icl4", "icl8", "il32", "l8mk", "ich#", "ich4", "ich8", "ih32",
                                              "h8mk", "it32", "t8mk", "icp4", "icp5", "icp6", "ic07", "ic08", "ic09",
                                              "ic10", "ic11", "ic12", "ic13", "ic14", "TOC ", "icnV"};

int header_check_icns(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                      file_recovery* file_recovery_new) {
  const ModuleBytes header(buffer, buffer_size);
  const uint64_t length = header.Be32(4);
  const uint64_t first = header.Be32(12);
  // The test of length must come first: below 8, the unsigned length - 8 would wrap to a huge
  // value and let any first element pass. With a length of 1000, the first element may take at
  // most 992.
  if (length <= 7 || first <= 7 || first > length - 8) return 0;
  const auto known = [&](std::string_view type) { return header.Equals(8, type); };
  if (std::none_of(std::begin(kElementTypes), std::end(kElementTypes), known)) return 0;
  reset_file_recovery(file_recovery_new);
  file_recovery_new->extension = file_hint_icns.extension;
  file_recovery_new->expected_size = length;
  file_recovery_new->data_check = data_check_size;
  file_recovery_new->file_check = file_check_module_end;
  return 1;
}

void register_header_check_icns(file_stats_entry* stats) {
  register_header_check(0, "icns", 4, header_check_icns, stats);
}
}  // namespace

const file_hint file_hint_icns = {"icns", "Apple Icon Image", 2147483647, register_header_check_icns};
