// Mac OS X address books: "LJ" records, each giving its own length.

#include "FormatModule.h"
#include "ModuleBytes.h"

// Recognises address books and measures them by stepping over their records. The header check
// tests the first record and passes its length on with data_check_addressbook, which tests later
// ones through IsRecord.
extern const file_hint file_hint_addressbook;

namespace {
constexpr unsigned int kRecordHeader = 8;

bool IsRecord(const ModuleBytes& view, uint64_t at) {
  // The length counts the record's own 8-byte header, so a smaller value is refused; otherwise a
  // step could be 0 or end inside the header.
  return view.Equals(at, "LJ") && view.U8(at + 3) == 0 && view.Be32(at + 4) >= kRecordHeader;
}

data_check_t data_check_addressbook(const unsigned char* buffer, unsigned int buffer_size,
                                    file_recovery* file_recovery) {
  return walk_records(buffer, buffer_size, file_recovery, kRecordHeader, [](const ModuleBytes& view, uint64_t at) {
    return IsRecord(view, at) ? uint64_t{view.Be32(at + 4)} : uint64_t{0};
  });
}

int header_check_addressbook(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                             file_recovery* file_recovery_new) {
  const ModuleBytes h(buffer, buffer_size);
  // Stricter than IsRecord: the first record must also have 0x0A or 0x1A at offset 2, a byte that
  // later records may set freely.
  if (h.U8(3) != 0 || (h.U8(2) != 0x0A && h.U8(2) != 0x1A) || h.Be32(4) <= 7) return 0;
  return accept_walked(file_recovery_new, file_hint_addressbook.extension, data_check_addressbook, h.Be32(4));
}

void register_header_check_addressbook(file_stats_entry* stats) {
  register_header_check(0, "LJ", 2, header_check_addressbook, stats);
}
}  // namespace

const file_hint file_hint_addressbook = {"ab", "MAC Address Book", 2147483647, register_header_check_addressbook};
