// Internet Explorer history and Glavna Knjiga account data; only the URL cache carries its size.

#include "FormatModule.h"
#include "ModuleBytes.h"

// Claims three kinds of data file under one extension. History files are accepted on their
// signature, the URL cache also gives its size, and the account files need a second text at a
// fixed distance from their magic.
extern const file_hint file_hint_dat;

namespace {
int header_check_dat(const unsigned char*, unsigned int, const file_recovery*, file_recovery* file_recovery_new) {
  accept_match(file_recovery_new, file_hint_dat.extension);
  // Eight bytes are the length of the history signature itself.
  file_recovery_new->min_size = 8;
  return 1;
}

int header_check_urlcache(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                          file_recovery* file_recovery_new) {
  const uint32_t size = ModuleBytes(buffer, buffer_size).Le32(28);
  // The size field occupies bytes 28 to 31, so a file that holds it has at least 32 bytes.
  if (size < 32) return 0;
  accept_sized(file_recovery_new, file_hint_dat.extension, size);
  file_recovery_new->min_size = 32;
  return 1;
}

// The account files carry "BrowserVisit" 44 bytes after their magic.
int browser_visit_after(const unsigned char* buffer, unsigned int buffer_size, file_recovery* file_recovery_new,
                        uint64_t magic) {
  if (!ModuleBytes(buffer, buffer_size).Equals(magic + 44, "BrowserVisit")) return 0;
  accept_match(file_recovery_new, file_hint_dat.extension);
  // The text is twelve characters long, so the minimum reaches its end: a magic at 4 puts it at 48
  // and gives 60, a magic at 10 puts it at 54 and gives 66.
  file_recovery_new->min_size = magic + 56;
  return 1;
}

// A header check is not told at which offset its signature matched, so each offset has its own
// wrapper.
int header_check_nfpk4(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                       file_recovery* file_recovery_new) {
  return browser_visit_after(buffer, buffer_size, file_recovery_new, 4);
}

int header_check_nfpk10(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                        file_recovery* file_recovery_new) {
  return browser_visit_after(buffer, buffer_size, file_recovery_new, 10);
}

void register_header_check_dat(file_stats_entry* stats) {
  static const unsigned char history[] = {'0', '~', 0, 0, 0, 0, 0, 0};
  // sizeof counts the closing zero, so 28 bytes must match and the size field follows directly.
  static const unsigned char urlcache[] = "Client UrlCache MMF Ver 5.2";
  static const unsigned char nfpk[] = {'N', 'F', 'P', 'K', 'D', 'D', 'A', 'T'};
  register_header_check(0, history, sizeof(history), header_check_dat, stats);
  register_header_check(0, urlcache, sizeof(urlcache), header_check_urlcache, stats);
  register_header_check(4, nfpk, sizeof(nfpk), header_check_nfpk4, stats);
  register_header_check(10, nfpk, sizeof(nfpk), header_check_nfpk10, stats);
}
}  // namespace

const file_hint file_hint_dat = {"dat", "IE History, Glavna Knjiga account data", 2097152, register_header_check_dat};
