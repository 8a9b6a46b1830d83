#pragma once

// Diagnostics: one line on standard error (the log file once the output is redirected),
// prefixed like the system's own log lines with the time and the process id.

#include <string>
#include <string_view>

#include "StringFormat.h"

void NSLog(std::string_view line);
