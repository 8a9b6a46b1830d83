#pragma once

#include <string_view>

namespace foundation {

// One line on standard error (the log file once the output is redirected), prefixed like the
// system's own log lines with the time, the executable and the process id.
void WriteLogLine(std::string_view line);

}  // namespace foundation
