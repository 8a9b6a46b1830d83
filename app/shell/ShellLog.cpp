#include "ShellLog.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>

#include "Dates.h"
#include "StandardPaths.h"

void NSLog(std::string_view line) {
  std::string text = foundation::FormatLocalTimeMilliseconds(foundation::NowMilliseconds(), "yyyy-MM-dd HH:mm:ss.SSS");
  text += ' ';
  text += foundation::ExecutableName();
  text += '[' + std::to_string(getpid()) + "] ";
  text += line;
  text += '\n';
  // One write per line, so lines of several threads do not interleave.
  fwrite(text.data(), 1, text.size(), stderr);
  fflush(stderr);
}

std::string StringWithFormat(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  const int length = vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string text;
  if (length > 0) {
    text.resize(static_cast<size_t>(length) + 1);
    vsnprintf(text.data(), text.size(), format, args);
    text.resize(static_cast<size_t>(length));
  }
  va_end(args);
  return text;
}
