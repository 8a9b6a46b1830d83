// Windows Enhanced MetaFile: a chain of records, each with its size, up to the end-of-file record.

#include "FormatModule.h"
#include "ModuleBytes.h"

// Finds the file's end by walking its records. The header check validates the first record and
// sets expected_size to its length, so data_check_emf starts at the second. From there
// expected_size is both the walk's position and the size found so far, kept between calls.
extern const file_hint file_hint_emf;

namespace {
constexpr unsigned int kRecordHeader = 8;
constexpr uint32_t kLargestRecord = 1048576;
constexpr uint32_t kEndOfFile = 14;

data_check_t data_check_emf(const unsigned char* buffer, unsigned int buffer_size, file_recovery* file_recovery) {
  const ModuleBytes view(buffer, buffer_size);
  for (;;) {
    const int64_t at = ViewIndex(*file_recovery, buffer_size);
    // A record head that does not lie before the view's last byte waits for a later call;
    // expected_size is unchanged, so the same record is tried again.
    if (at < 0 || at + kRecordHeader >= buffer_size) return data_check_continue;
    const uint32_t type = view.Le32(static_cast<uint64_t>(at));
    const uint32_t size = view.Le32(static_cast<uint64_t>(at) + 4);
    // The minimum of 8 also guarantees progress: a size of 0 would loop here forever.
    if (size < 8 || size % 4 != 0 || size > kLargestRecord) return data_check_error;
    // The end record is counted before stopping: a 108-byte header, a 12-byte record and a 20-byte
    // end record give 140.
    file_recovery->expected_size += size;
    if (type == kEndOfFile) return data_check_stop;
  }
}

int header_check_emf(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                     file_recovery* file_recovery_new) {
  const ModuleBytes header(buffer, buffer_size);
  const uint32_t headerSize = header.Le32(4);
  if (header.Le32(0) != 1 || header.Le32(48) < 88 || header.Le16(58) != 0 || headerSize < 52 || headerSize % 4 != 0)
    return 0;
  reset_file_recovery(file_recovery_new);
  file_recovery_new->extension = file_hint_emf.extension;
  file_recovery_new->expected_size = headerSize;
  file_recovery_new->data_check = data_check_emf;
  file_recovery_new->file_check = file_check_module_end;
  return 1;
}

void register_header_check_emf(file_stats_entry* stats) {
  register_header_check(40, " EMF", 4, header_check_emf, stats);
}
}  // namespace

const file_hint file_hint_emf = {"emf", "Windows Enhanced MetaFile", 2147483647, register_header_check_emf};
