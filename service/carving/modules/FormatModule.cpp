/*
 * Fills match records for header checks and passes registrations on to the index being built. The
 * accept functions build on each other: accept_match clears the record, accept_walked adds a data
 * check, and accept_sized uses data_check_size as that check.
 */
#include "FormatModule.h"

#include "CFormatIndex.h"

void reset_file_recovery(file_recovery* record) {
  // These two come from the engine, not from the match, so they must survive the clearing.
  const uint32_t blockSize = record->block_size;
  file_module_scratch* scratch = record->scratch;
  *record = file_recovery{};
  record->block_size = blockSize;
  record->scratch = scratch;
}

data_check_t data_check_size(const unsigned char*, unsigned int buffer_size, file_recovery* record) {
  // With 8192-byte buffers and expected_size 10000, file sizes 0 and 4096 continue, and 8192 stops
  // since 8192 + 4096 reaches past the end.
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

void register_header_check_probe_only(unsigned int offset, const void* value, unsigned int length,
                                      header_check_t header_check, file_stats_entry* owner) {
  if (!owner || !owner->index) return;
  owner->index->AddPending(offset, static_cast<const uint8_t*>(value), length, header_check, owner, true);
}

// Does nothing: its address makes file_check non-null, which is what header_ignored_adv tests.
void file_check_module_end(file_recovery*) {}

bool is_match_of(const file_recovery* record, const file_hint& hint) {
  return record && record->stats_entry && record->stats_entry->file_hint == &hint;
}

int accept_match(file_recovery* candidate, const char* extension) {
  reset_file_recovery(candidate);
  candidate->extension = extension;
  return 1;
}

int accept_walked(file_recovery* candidate, const char* extension, data_check_fn walk, uint64_t start) {
  // Has to come first, as it resets the fields set below.
  accept_match(candidate, extension);
  candidate->expected_size = start;
  candidate->data_check = walk;
  candidate->file_check = file_check_module_end;
  return 1;
}

int accept_sized(file_recovery* candidate, const char* extension, uint64_t expected_size) {
  return accept_walked(candidate, extension, data_check_size, expected_size);
}
