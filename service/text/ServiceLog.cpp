#include "ServiceLog.h"

#include <cstdarg>
#include <algorithm>
#include <cstdio>
#include <string>

void ServiceLog(const char* format, ...) {
  char line[1024];
  va_list arguments;
  va_start(arguments, format);
  const int length = std::vsnprintf(line, sizeof line, format, arguments);
  va_end(arguments);
  if (length < 0) return;
  // One write per line, so lines of two threads never interleave.
  std::string text(line, std::min<size_t>(static_cast<size_t>(length), sizeof line - 1));
  text += '\n';
  std::fwrite(text.data(), 1, text.size(), stderr);
}
