#include "FormatModule.h"

#include "CFormatIndex.h"

void reset_file_recovery(file_recovery* record) {
  const uint32_t blockSize = record->block_size;
  file_module_scratch* scratch = record->scratch;
  *record = file_recovery{};
  record->block_size = blockSize;
  record->scratch = scratch;
}

data_check_t data_check_size(const unsigned char*, unsigned int buffer_size, file_recovery* record) {
  return record->file_size + buffer_size / 2 < record->expected_size ? data_check_continue : data_check_stop;
}

int header_ignored_adv(const file_recovery* file_recovery, const struct file_recovery*) {
  return file_recovery->file_check == nullptr ? 1 : 0;
}

void register_header_check(unsigned int offset, const void* value, unsigned int length, header_check_t header_check,
                           file_stats_entry* owner) {
  if (!owner || !owner->index) return;
  owner->index->AddPending(offset, static_cast<const uint8_t*>(value), length, header_check, owner);
}
