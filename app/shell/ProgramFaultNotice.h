#pragma once
// A program the application starts for found files (a picture reader, the media player) that
// cannot run for any of them: said in the log and, once a window is up, in an alert.
// Called once for each program and fault, from any thread.

#include <string>

struct ProgramFaultText {
  std::string program;
  bool notConfined = false;  // it started, but would not run without its confinement
  std::string reason;        // the system's words, or why it could not confine itself
  std::string logLine;
};

void ShowProgramFault(ProgramFaultText fault);
