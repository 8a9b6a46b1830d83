// Zope object databases: transaction records after the "FS21" magic, each giving its length.

#include "FormatModule.h"
#include "ModuleBytes.h"

// Checks the first transaction record when a header matches, then follows the chain of records
// through data_check_fs as data arrives. Both steps use the same status letters and the same lower
// bound on the length.
extern const file_hint file_hint_fs;

namespace {
// Must reach past the status byte at offset 16 of a record, the last one the walk reads.
constexpr unsigned int kRecordHeader = 17;

bool IsStatus(uint8_t status) { return status == 'c' || status == 'p' || status == 'u' || status == ' '; }

data_check_t data_check_fs(const unsigned char* buffer, unsigned int buffer_size, file_recovery* file_recovery) {
  return walk_records(buffer, buffer_size, file_recovery, kRecordHeader, [](const ModuleBytes& view, uint64_t at) {
    const uint64_t length = view.Be(at + 8, 8);
    // A length near 2^64 would wrap the file's end backwards.
    if (length < 15 || length > file_hint_fs.max_file_size || !IsStatus(view.U8(at + 16))) return uint64_t{0};
    // The stored length leaves out 8 bytes: a record at 4 with length 100 spans 108, so the next
    // starts at 112.
    return length + 8;
  });
}

int header_check_fs(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                    file_recovery* file_recovery_new) {
  const ModuleBytes h(buffer, buffer_size);
  // The first record starts at 4, after the magic, so its length is at 4 + 8 = 12 and its status
  // at 4 + 16 = 20.
  if (h.Be(12, 8) <= 14 || !IsStatus(h.U8(20))) return 0;
  return accept_walked(file_recovery_new, file_hint_fs.extension, data_check_fs, 4);
}

void register_header_check_fs(file_stats_entry* stats) { register_header_check(0, "FS21", 4, header_check_fs, stats); }
}  // namespace

const file_hint file_hint_fs = {"fs", "Zope", 209715200, register_header_check_fs};
