// Drawing Interchange text files: the file ends with the "EOF" group.

#include "FormatModule.h"
#include "ModuleBytes.h"

// Four signatures share one check, which accepts without reading the buffer and hands over
// data_check_dxf. That function then looks for the end mark in the file's data, so the end is
// found by content and not by a length in the header.
extern const file_hint file_hint_dxf;

namespace {
data_check_t data_check_dxf(const unsigned char* buffer, unsigned int buffer_size, file_recovery* record) {
  // Only the line feed before "EOF" is compared, so the mark is found after both 0A and 0D 0A line
  // ends.
  return find_end_mark(buffer, buffer_size, record, "\nEOF");
}

int header_check_dxf(const unsigned char*, unsigned int, const file_recovery*, file_recovery* file_recovery_new) {
  return accept_walked(file_recovery_new, file_hint_dxf.extension, data_check_dxf);
}

void register_header_check_dxf(file_stats_entry* stats) {
  static const unsigned char header0[] = {0x20, 0x20, 0x30, 0x0A, 0x53, 0x45, 0x43, 0x54, 0x49, 0x4F, 0x4E};
  // The same text as header0 with 0D 0A for the line end; header3 does this for header2.
  static const unsigned char header1[] = {0x20, 0x20, 0x30, 0x0D, 0x0A, 0x53, 0x45, 0x43, 0x54, 0x49, 0x4F, 0x4E};
  static const unsigned char header2[] = {0x39, 0x39, 0x39, 0x0A, 0x64, 0x78, 0x66, 0x6C, 0x69, 0x62};
  static const unsigned char header3[] = {0x39, 0x39, 0x39, 0x0D, 0x0A, 0x64, 0x78, 0x66, 0x6C, 0x69, 0x62};
  register_header_check(0, header0, sizeof(header0), header_check_dxf, stats);
  register_header_check(0, header1, sizeof(header1), header_check_dxf, stats);
  register_header_check(0, header2, sizeof(header2), header_check_dxf, stats);
  register_header_check(0, header3, sizeof(header3), header_check_dxf, stats);
}
}  // namespace

const file_hint file_hint_dxf = {"dxf", "Drawing Interchange File", 2147483647, register_header_check_dxf};
