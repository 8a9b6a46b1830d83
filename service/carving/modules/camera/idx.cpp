// RT60 recorder indexes: 48-byte records that each begin with "RT60"; a record inside an
// index being sized is no new file.

#include "FormatModule.h"
#include "ModuleBytes.h"

// Recognizes recorder indexes and sizes them in fixed steps of 48 bytes for as long as the tag is
// found. The signature is the one dvr.cpp registers, so the header check asks for a second tag at
// 24.
extern const file_hint file_hint_idx;

namespace {
constexpr unsigned int kRecord = 48;

data_check_t data_check_idx(const unsigned char* buffer, unsigned int buffer_size, file_recovery* record) {
  return walk_records(buffer, buffer_size, record, 4, [](const ModuleBytes& view, uint64_t at) {
    // Zero ends the run of records; three tagged records in a row give steps to 48, 96 and 144.
    return view.Equals(at, "RT60") ? uint64_t{kRecord} : uint64_t{0};
  });
}

int header_check_idx(const unsigned char* buffer, unsigned int buffer_size, const file_recovery* current,
                     file_recovery* file_recovery_new) {
  const ModuleBytes h(buffer, buffer_size);
  // The current file is known by its data check, so it must be tested for null first.
  if (!h.Equals(24, "RT60") || (current && current->data_check == data_check_idx)) return 0;
  accept_walked(file_recovery_new, file_hint_idx.extension, data_check_idx);
  file_recovery_new->min_size = 48;
  return 1;
}

void register_header_check_idx(file_stats_entry* stats) {
  static const unsigned char header0[] = {0x52, 0x54, 0x36, 0x30};
  register_header_check(0, header0, sizeof(header0), header_check_idx, stats);
}
}  // namespace

const file_hint file_hint_idx = {"idx", "RT60", 2147483647, register_header_check_idx};
