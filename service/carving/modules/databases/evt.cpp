// Windows event logs: a header record, then records each starting with their length and a marker.

#include "FormatModule.h"
#include "ModuleBytes.h"

// Recognizes Windows event logs by their fixed 48-byte header record and sizes them by walking the
// records behind it. The header check looks only at the first record's length; markers are tested
// later, in data_check_evt.
extern const file_hint file_hint_evt;

namespace {
constexpr unsigned int kRecordHeader = 8;

bool IsRecordMarker(const ModuleBytes& view, uint64_t at) {
  // The comparison is fixed at 4 bytes, so each marker added here must have at least that many.
  for (const char* marker : {"LfLe", "\x11\x11\x11\x11", "\x22\x22\x22\x22", "3333", "DDDD"})
    if (view.Equals(at, marker, 4)) return true;
  return false;
}

data_check_t data_check_evt(const unsigned char* buffer, unsigned int buffer_size, file_recovery* file_recovery) {
  return walk_records(buffer, buffer_size, file_recovery, kRecordHeader, [](const ModuleBytes& view, uint64_t at) {
    const uint32_t length = view.Le32(at);
    // The marker follows the length, so 8 bytes is the least a record can claim; zero ends the
    // walk.
    return IsRecordMarker(view, at + 4) && length >= kRecordHeader ? uint64_t{length} : uint64_t{0};
  });
}

int header_check_evt(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                     file_recovery* file_recovery_new) {
  // Despite its name, this is the length of the record at 48, not of the log's header.
  const uint32_t header = ModuleBytes(buffer, buffer_size).Le32(48);
  if (header < kRecordHeader) return 0;
  return accept_walked(file_recovery_new, file_hint_evt.extension, data_check_evt, 48);
}

void register_header_check_evt(file_stats_entry* stats) {
  static const unsigned char evt_header[] = {0x30, 0x00, 0x00, 0x00, 'L', 'f', 'L', 'e'};
  register_header_check(0, evt_header, sizeof(evt_header), header_check_evt, stats);
}
}  // namespace

const file_hint file_hint_evt = {"evt", "Windows Event Log", 2147483647, register_header_check_evt};
