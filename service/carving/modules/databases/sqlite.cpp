// SQLite 3 databases: sized by page size times page count when the count is known valid.

#include "FormatModule.h"
#include "ModuleBytes.h"

extern const file_hint file_hint_sqlite;

namespace {
int header_check_sqlite(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                        file_recovery* file_recovery_new) {
  const ModuleBytes h(buffer, buffer_size);
  const uint64_t field = h.Be16(16);
  const uint64_t page_size = field == 1 ? 65536 : field;
  if (page_size < 512 || (page_size & (page_size - 1)) != 0) return 0;
  accept_match(file_recovery_new, file_hint_sqlite.extension);
  file_recovery_new->min_size = 100;
  // The page count holds only when the change counter matches the version-valid-for field.
  const uint64_t pages = h.Be32(28);
  if (pages != 0 && h.Be32(24) == h.Be32(92)) {
    file_recovery_new->expected_size = page_size * pages;
    file_recovery_new->data_check = data_check_size;
    file_recovery_new->file_check = file_check_module_end;
  }
  return 1;
}

void register_header_check_sqlite(file_stats_entry* stats) {
  static const unsigned char sqlite_header[] = "SQLite format 3";
  register_header_check(0, sqlite_header, sizeof(sqlite_header), header_check_sqlite, stats);
}
}  // namespace

const file_hint file_hint_sqlite = {"sql", "SQLite", 2147483647, register_header_check_sqlite};
