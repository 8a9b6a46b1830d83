/*
 * Passes each line unchanged to the log writer in foundation.
 */
#include "ShellLog.h"

#include "LogLine.h"

void NSLog(std::string_view line) { foundation::WriteLogLine(line); }
