// Cached HTTP responses.

#include "FormatModule.h"

// Recognises a cached response by 22 fixed bytes at offset 0, with no size or lower bound set
// here.
extern const file_hint file_hint_http;

namespace {
int header_check_http(const unsigned char*, unsigned int, const file_recovery*, file_recovery* file_recovery_new) {
  return accept_match(file_recovery_new, file_hint_http.extension);
}

void register_header_check_http(file_stats_entry* stats) {
  // The match is exact, so a response with another status, or another first header field, is not
  // picked up.
  static const unsigned char header0[] = {0x48, 0x54, 0x54, 0x50, 0x2F, 0x31, 0x2E, 0x31, 0x20, 0x32, 0x30,
                                          0x30, 0x20, 0x4F, 0x4B, 0x0D, 0x0A, 0x44, 0x61, 0x74, 0x65, 0x3A};
  register_header_check(0, header0, sizeof(header0), header_check_http, stats);
}
}  // namespace

const file_hint file_hint_http = {"http", "HTTP Cache", 2147483647, register_header_check_http};
