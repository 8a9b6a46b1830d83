#pragma once

// Crash capture by signal handlers. A crash writes one pending record into the reporter's
// folder, made only then (async-signal-safe calls only; the stack comes from glibc's
// backtrace()); the next start loads, parses, formats and purges it. While the folder may lie on
// a device the process reads, the record goes to the stand-in folder in the runtime folder.

#include <cstdint>
#include <optional>
#include <string>

struct CrashReport {
  int64_t timestamp = 0;  // seconds since 1970 of the crash
  std::string process;    // "name [pid]"
  std::string version;
  std::string signalName;  // "SIGSEGV"
  std::string signalCode;  // "SEGV_MAPERR", or the number
  uint64_t faultAddress = 0;
  std::string backtrace;  // one frame per line
};

class CrashReporter {
 public:
  // The folder keeps at most one pending record; so does the stand-in.
  explicit CrashReporter(std::string storageFolder, std::string standInFolder = {});

  // The pending record's path: the stand-in's when one is there, else the folder's.
  std::string PendingPath() const;
  bool hasPendingCrashReport() const;
  std::optional<std::string> loadPendingCrashReport(std::string& error) const;
  void purgePendingCrashReport() const;
  // Installs the handlers for this run; the version goes into every record.
  bool enableCrashReporter(const std::string& version, std::string& error);

 private:
  std::string m_StorageFolder;
  std::string m_PendingPath;
  std::string m_StandInPendingPath;
};

std::optional<CrashReport> ParseCrashReport(const std::string& data);
// The report as text, laid out like a system crash log.
std::string FormatCrashReport(const CrashReport& report);
// "%@.crash" of the moment, with the pattern "yyyyMMdd-HHmmss".
std::string CrashFileName(time_t moment);
