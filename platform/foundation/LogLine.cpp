#include "LogLine.h"

#include <unistd.h>

#include <cstdio>
#include <string>

#include "Dates.h"
#include "StandardPaths.h"

namespace foundation {

void WriteLogLine(std::string_view line) {
  std::string text = FormatLocalTimeMilliseconds(NowMilliseconds(), "yyyy-MM-dd HH:mm:ss.SSS");
  text += ' ';
  text += ExecutableName();
  text += '[' + std::to_string(getpid()) + "] ";
  text += line;
  text += '\n';
  // One write per line, so lines of several threads do not interleave.
  fwrite(text.data(), 1, text.size(), stderr);
  fflush(stderr);
}

}  // namespace foundation
