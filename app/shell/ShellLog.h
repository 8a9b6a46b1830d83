#pragma once

// Diagnostics: one line on standard error (the log file once the output is redirected),
// prefixed like the system's own log lines with the time and the process id.

#include <string>
#include <string_view>

void NSLog(std::string_view line);

// printf-style formatting into a std::string, for log lines with numbers.
std::string StringWithFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
