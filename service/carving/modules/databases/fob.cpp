// Navision object exports: text objects whose version list names NAVNL or NAVW early on.

#include "FormatModule.h"
#include "ModuleBytes.h"

#include <algorithm>

// Recognizes Navision text exports by an object type name at the start, then by a product tag
// within the first kHeaderCheckBytes bytes. Either tag is enough.
extern const file_hint file_hint_fob;

namespace {
int header_check_fob(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                     file_recovery* file_recovery_new) {
  const ModuleBytes h(buffer, buffer_size);
  const int64_t navnl = h.Find("NAVNL", 0, kHeaderCheckBytes);
  const int64_t navw = h.Find("NAVW", 0, kHeaderCheckBytes);
  if (navnl < 0 && navw < 0) return 0;
  accept_match(file_recovery_new, file_hint_fob.extension);
  // A tag that was not found is negative and loses to the other: 300 and -1 give 300. With both
  // present the later one counts.
  file_recovery_new->min_size = static_cast<uint64_t>(std::max<int64_t>({navnl, navw, 0}));
  return 1;
}

void register_header_check_fob(file_stats_entry* stats) {
  static const char* const kObjects[] = {"Codeunit ", "Dataport ", "Form ",   "MenuSuite ",
                                         "Report ",   "Table ",    "XMLport "};
  // The length leaves out the closing zero but keeps the space, so "Form " does not match
  // "Format".
  for (const char* object : kObjects)
    register_header_check(0, object, static_cast<unsigned int>(std::char_traits<char>::length(object)),
                          header_check_fob, stats);
}
}  // namespace

const file_hint file_hint_fob = {"fob", "Microsoft Dynamics NAV (MS Navision)", 2147483647, register_header_check_fob};
