// TIFF and the raw formats built on it: recognised, not sized. A TIFF header inside a raf or
// jpg match belongs to that file.

#include "FormatModule.h"
#include "ModuleBytes.h"

// Recognises TIFF headers in both byte orders. Each order has its own check for the first
// directory offset, and both end in AcceptTiff, which settles whether a header found during a jpg
// match starts a new file. The raf case is handled earlier, in the little-endian check alone.
extern const file_hint file_hint_tiff;
extern const file_hint file_hint_raf;
extern const file_hint file_hint_jpg;

namespace {
const unsigned char kTiffLe[] = {'I', 'I', 0x2A, 0x00};
const unsigned char kTiffBe[] = {'M', 'M', 0x00, 0x2A};
const unsigned char kRafWrapper[] = {0x49, 0x49, 0x2A, 0x00, 0x08, 0x00, 0x00, 0x00,
                                     0x01, 0x00, 0x00, 0xF0, 0x0D, 0x00, 0x01};

// The first parameter hides the type name file_recovery, so the second has to be written with
// struct.
int AcceptTiff(const file_recovery* file_recovery, struct file_recovery* file_recovery_new) {
  // header_ignored_adv is asked only while the current match is a jpg; a result of 0 refuses the
  // new file before file_recovery_new is filled in.
  if (is_match_of(file_recovery, file_hint_jpg) && header_ignored_adv(file_recovery, file_recovery_new) == 0) return 0;
  accept_match(file_recovery_new, file_hint_tiff.extension);
  file_recovery_new->file_check = file_check_module_end;
  return 1;
}

int header_check_tiff_le(const unsigned char* buffer, unsigned int buffer_size, const file_recovery* file_recovery,
                         struct file_recovery* file_recovery_new) {
  const ModuleBytes header(buffer, buffer_size);
  // The TIFF header itself takes eight bytes, so a first directory offset below 8 would point back
  // into it.
  if (header.Le32(4) < 8) return 0;
  // Both conditions are needed: inside a raf, a little-endian TIFF that differs from these 15
  // bytes still starts a file of its own.
  if (is_match_of(file_recovery, file_hint_raf) && header.Equals(0, kRafWrapper, sizeof(kRafWrapper))) return 0;
  return AcceptTiff(file_recovery, file_recovery_new);
}

int header_check_tiff_be(const unsigned char* buffer, unsigned int buffer_size, const file_recovery* file_recovery,
                         struct file_recovery* file_recovery_new) {
  if (ModuleBytes(buffer, buffer_size).Be32(4) < 8) return 0;
  return AcceptTiff(file_recovery, file_recovery_new);
}

void register_header_check_tiff(file_stats_entry* stats) {
  register_header_check(0, kTiffBe, sizeof(kTiffBe), header_check_tiff_be, stats);
  register_header_check(0, kTiffLe, sizeof(kTiffLe), header_check_tiff_le, stats);
}
}  // namespace

const file_hint file_hint_tiff = {"tif", "Tag Image File Format and some raw file formats (pef/nef/dcr/sr2/cr2)",
                                  104857600, register_header_check_tiff};
