#include "ModuleBytes.h"

data_check_t find_end_mark(const unsigned char* buffer, unsigned int buffer_size, file_recovery* record,
                           std::string_view mark) {
  const uint64_t half = buffer_size / 2;
  // A mark that began in the first half was whole in the previous view, and looked at there.
  const uint64_t from = half >= mark.size() - 1 ? half - (mark.size() - 1) : 0;
  const ModuleBytes view(buffer, buffer_size);
  const int64_t at = view.Find(mark, from, buffer_size);
  if (at < 0) {
    record->expected_size = record->file_size + half;
    return data_check_continue;
  }
  record->expected_size = record->file_size + (static_cast<uint64_t>(at) + mark.size()) - half;
  return data_check_stop;
}
