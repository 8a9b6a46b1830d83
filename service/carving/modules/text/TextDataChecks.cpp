/*
 * Decides block by block whether a text file goes on. In these checks file_size corresponds to the
 * buffer's midpoint, so an end found at index i becomes file_size + i - half. A half without an
 * end moves expected_size past it and asks for more.
 */
#include "TextDataChecks.h"

#include "TextShared.h"

data_check_t data_check_txt(const unsigned char* buffer, unsigned int buffer_size, file_recovery* file_recovery) {
  const unsigned int half = buffer_size / 2;
  const size_t span = text_span_length(buffer + half, half);
  if (span == half) {
    file_recovery->expected_size = file_recovery->file_size + half;
    return data_check_continue;
  }
  // A run under 10 characters is not added; expected_size keeps its earlier value.
  if (span >= 10) file_recovery->expected_size = file_recovery->file_size + span;
  return data_check_stop;
}

data_check_t data_check_html(const unsigned char* buffer, unsigned int buffer_size, file_recovery* file_recovery) {
  const unsigned int half = buffer_size / 2;
  // The tag may straddle the midpoint: the search starts just before it.
  const unsigned int from = buffer_size < 18 ? 0 : half - 8;
  for (unsigned int j = from; j + 7 <= buffer_size; ++j) {
    if (buffer[j] != '<' || !starts_with_nocase(buffer + j, buffer_size - j, "</html>")) continue;
    // With half 512, file_size 4096 and the tag at 508, the end is 4096 + 508 + 7 - 512 = 4099.
    file_recovery->expected_size = file_recovery->file_size + j + 7 - half;
    return data_check_stop;
  }
  return data_check_txt(buffer, buffer_size, file_recovery);
}

data_check_t data_check_xml_utf8(const unsigned char* buffer, unsigned int buffer_size, file_recovery* file_recovery) {
  if (buffer_size <= 8) return data_check_continue;
  const unsigned int half = buffer_size / 2;
  // The half's first four bytes are counted without being examined; the size test above keeps half
  // - 4 from wrapping.
  const size_t span = text_span_length(buffer + half + 4, half - 4);
  if (span + 4 < half) {
    file_recovery->expected_size = file_recovery->file_size + span + 4;
    return data_check_stop;
  }
  file_recovery->expected_size = file_recovery->file_size + half;
  // Later blocks are examined from their first byte.
  file_recovery->data_check = data_check_txt;
  return data_check_continue;
}

data_check_t data_check_ttd(const unsigned char* buffer, unsigned int buffer_size, file_recovery* file_recovery) {
  const unsigned int half = buffer_size / 2;
  for (unsigned int i = half; i < buffer_size; ++i) {
    const unsigned char c = buffer[i];
    // Lowercase letters and carriage returns end the file too.
    if (c == '\n' || c == ' ' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')) continue;
    file_recovery->expected_size = file_recovery->file_size + (i - half);
    return data_check_stop;
  }
  file_recovery->expected_size = file_recovery->file_size + half;
  return data_check_continue;
}
