#include "ShellLog.h"

#include <unistd.h>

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
