#pragma once

// The contract between the format-module catalogue and the deep scan: module records,
// match records, header checks and data checks.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct file_stats_entry;
struct file_recovery;
struct file_module_scratch;
class CFormatIndex;

enum data_check_t : int {
  data_check_continue = 1,
  data_check_stop = 2,
  data_check_error = 3,
};

// Non-zero accepts the scan position as the start of a file of the module's format.
using header_check_t = int (*)(const unsigned char* buffer, unsigned int buffer_size,
                               const struct file_recovery* file_recovery, struct file_recovery* file_recovery_new);
// buffer: 8192 bytes whose second half begins at file offset file_recovery->file_size.
using data_check_fn = data_check_t (*)(const unsigned char* buffer, unsigned int buffer_size,
                                       struct file_recovery* file_recovery);
// Names a module's end check; end checks are never run, only whether one is set is tested.
using file_check_fn = void (*)(struct file_recovery* file_recovery);

struct file_hint {
  const char* extension;
  const char* description;
  uint64_t max_file_size;
  void (*register_function)(file_stats_entry* stats);
};

struct file_stats_entry {
  const struct file_hint* file_hint;
  CFormatIndex* index;  // the index being built; registration files its checks there
};

struct file_recovery {
  const file_stats_entry* stats_entry;
  uint64_t file_size;
  const char* extension;
  uint64_t min_size;
  uint64_t expected_size;
  data_check_fn data_check;
  file_check_fn file_check;
  uint32_t block_size;
  uint64_t error_offset;
  // A walker's value carried from one call to the next, for this match only.
  uint64_t walk_state;
  // Scratch of the engine that owns this record; kept by reset_file_recovery.
  file_module_scratch* scratch;
};

// One line of "filesig.conf".
struct custom_signature {
  std::string extension;
  std::vector<uint8_t> bytes;
  uint32_t offset;
};

// State the modules keep between registration and matching; one per engine.
struct file_module_scratch {
  std::vector<custom_signature> custom_signature_list;  // newest first
};

constexpr unsigned int kHeaderCheckBytes = 256;
constexpr unsigned int kDataCheckBytes = 8192;

void reset_file_recovery(file_recovery* record);
data_check_t data_check_size(const unsigned char* buffer, unsigned int buffer_size, file_recovery* record);
int header_ignored_adv(const struct file_recovery* file_recovery, const struct file_recovery* file_recovery_new);
void register_header_check(unsigned int offset, const void* value, unsigned int length, header_check_t header_check,
                           file_stats_entry* owner);
// The same for a check that reads only the probe and the candidate it fills (no scratch) and that
// a current match can only make refuse: the sweep's filter threads may ask it, with no current
// match, to turn positions away before any handler sees them.
void register_header_check_probe_only(unsigned int offset, const void* value, unsigned int length,
                                      header_check_t header_check, file_stats_entry* owner);
// Accepts the position for the candidate with nothing but the extension set; gives 1.
int accept_match(file_recovery* candidate, const char* extension);
// Accepts the position for a file whose data check walks it from file offset start; gives 1.
int accept_walked(file_recovery* candidate, const char* extension, data_check_fn walk, uint64_t start = 0);
// Accepts the position for a file that ends at expected_size; gives 1.
int accept_sized(file_recovery* candidate, const char* extension, uint64_t expected_size);
// The end check that modules without one of their own name in their matches.
void file_check_module_end(file_recovery* file_recovery);
// The record holds a match of the given module.
bool is_match_of(const file_recovery* record, const file_hint& hint);
