// ELF executables and libraries: recognised, never sized; the section and program tables give
// the smallest length.

#include "FormatModule.h"
#include "ModuleBytes.h"

#include <algorithm>

// Recognises ELF files of either width and byte order and derives a lower bound for their length
// from the header.
extern const file_hint file_hint_elf;

namespace {
int header_check_elf(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                     file_recovery* file_recovery_new) {
  const ModuleBytes h(buffer, buffer_size);
  const uint8_t order = h.U8(5);
  if (order != 1 && order != 2) return 0;
  const bool little = order == 1;
  // Reads a field in the byte order the file declares, so the offsets below serve both orders.
  const auto field = [&](uint64_t at, size_t bytes) { return little ? h.Le(at, bytes) : h.Be(at, bytes); };
  // The version must be 1 in that order; a mismatched order would read 0x01000000 and fail.
  if (field(20, 4) != 1) return 0;
  const bool wide = h.U8(4) != 1;
  const uint64_t sections = wide ? field(40, 8) : field(32, 4);
  const uint64_t programs = wide ? field(32, 8) : field(28, 4);
  accept_match(file_recovery_new, file_hint_elf.extension);
  // These are where the tables start, so the bound leaves out the later table's own bytes: offsets
  // 64 and 14000 give 14000.
  file_recovery_new->min_size = std::max(sections, programs);
  return 1;
}

void register_header_check_elf(file_stats_entry* stats) {
  // The literal is split because E is a hex digit and would otherwise be read as part of the \x7F
  // escape.
  register_header_check(0,
                        "\x7F"
                        "ELF\x01",
                        5, header_check_elf, stats);
  register_header_check(0,
                        "\x7F"
                        "ELF\x02",
                        5, header_check_elf, stats);
}
}  // namespace

const file_hint file_hint_elf = {"elf", "Executable and Linking Format", 10485760, register_header_check_elf};
