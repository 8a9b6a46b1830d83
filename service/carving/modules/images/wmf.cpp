// Windows Metafile: the placeable and EMF-wrapped forms are only recognised; the plain form
// gives its size in 16-bit words.

#include "FormatModule.h"
#include "ModuleBytes.h"

// Recognises three forms of Windows Metafile through three signatures and two checks. The
// placeable and wrapped forms share a check that needs two zero bytes at 16 and sets no size. The
// plain form is tested for consistent counts and sized from its header.
extern const file_hint file_hint_wmf;

namespace {
int header_check_wmf_wrapped(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                             file_recovery* file_recovery_new) {
  if (!ModuleBytes(buffer, buffer_size).Zero(16, 2)) return 0;
  return accept_match(file_recovery_new, file_hint_wmf.extension);
}

int header_check_wmf(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                     file_recovery* file_recovery_new) {
  const ModuleBytes header(buffer, buffer_size);
  // Signed 64-bit values hold every 32-bit field and its double, so the sums below cannot
  // overflow.
  const int64_t words = header.Le32(6);
  const int64_t objects = header.Le16(10);
  const int64_t largestRecord = header.Le32(12);
  // The object count and the largest record, doubled from words to bytes, must fit in the file.
  // With 100 words, 5 objects and a largest record of 20 words, 44 is below 200 and passes. A word
  // count of 0 always fails, so the size set below is above zero.
  if (objects == 0 || objects + 2 * largestRecord - 1 >= 2 * words) return 0;
  reset_file_recovery(file_recovery_new);
  file_recovery_new->extension = file_hint_wmf.extension;
  file_recovery_new->expected_size = static_cast<uint64_t>(2 * words);
  file_recovery_new->data_check = data_check_size;
  file_recovery_new->file_check = file_check_module_end;
  return 1;
}

void register_header_check_wmf(file_stats_entry* stats) {
  static const unsigned char placeable[] = {0xD7, 0xCD, 0xC6, 0x9A, 0x00, 0x00};
  static const unsigned char wrapped[] = {' ', 'E', 'M', 'F', 0x00, 0x00};
  static const unsigned char plain[] = {0x01, 0x00, 0x09, 0x00, 0x00, 0x03};
  register_header_check(0, placeable, sizeof(placeable), header_check_wmf_wrapped, stats);
  register_header_check(0, wrapped, sizeof(wrapped), header_check_wmf_wrapped, stats);
  register_header_check(0, plain, sizeof(plain), header_check_wmf, stats);
}
}  // namespace

const file_hint file_hint_wmf = {"wmf", "Microsoft Windows Metafile", 52428800, register_header_check_wmf};
