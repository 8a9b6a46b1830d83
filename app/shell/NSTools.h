#pragma once

// The application's process-wide tool object: log redirection, start-up probes, standard
// folders, the root test and relaunch, the display-sleep assertion and the one exit path.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "SystemProbes.h"

class SleepGuard;

class NSTools {
 public:
  static NSTools& shareInstance();
  ~NSTools();

  // Start-up work, once: log file, system version, CPU and SIP probes, sleep assertion and notes.
  void Load();

  // Holds the log (see foundation::HoldLogUntilFirstRead) and follows where it goes; once.
  void SetLogFilePath();
  // The log folder; nullopt before SetLogFilePath.
  std::optional<std::string> LogFilePath() const;
  // The log folder to show the user: the runtime folder's while the log is held there.
  std::optional<std::string> LogFolderToOpen();
  // The log file of this run, when the output was redirected.
  std::optional<std::string> LogFile() const;

  void CheckSIP();
  void CheckCPU();
  bool isSIP_Enabled() const { return nSipState == SipStateEnabled; }
  int32_t SipState() const { return nSipState; }
  const std::string& CpuModel() const { return strCPUModel; }
  bool AppleCPU() const { return IsAppleCpuBrand(strCPUModel); }
  const std::optional<std::string>& SysVersion() const { return m_SysVersion; }
  const std::string& ChannelAddress() const { return strChannelAddress; }

  // The desktop user's home, even when running as root.
  std::string HomePath() const;
  std::string DesktopPath() const;
  std::string PreviewCachePath() const;
  // Where previews may keep copies, in order of preference: the cache folder's, then the runtime
  // folder's (which lies in memory on most systems).
  std::vector<std::string> PreviewCacheRoots() const;
  // Removes every preview cache root with all it holds.
  void DeletePreviewCachePath();
  // Where the automatic scan records may go, in order of preference: the cache folder's, then the
  // runtime folder's, as the preview copies.
  std::vector<std::string> SaveRecordCachePaths() const;

  bool isSudoRun();
  // Starts the root launcher and ends through Exit, or returns and the application runs on.
  void RootRun();

  [[noreturn]] void Exit();

  void PreventSleep(bool prevent);
  void PreventSleepNotifications();
  uint32_t NonSleepHandler() const { return nonSleepHandler; }

 private:
  NSTools();

  int32_t nSipState = SipStateUnknown;
  // The first read of a device sets both on a recovery thread while the main thread may read them.
  mutable std::mutex m_LogMutex;
  std::optional<std::string> m_LogFilePath;
  std::optional<std::string> m_LogFile;
  std::string strChannelAddress;
  std::string strCPUModel;
  std::optional<std::string> m_SysVersion;
  uint32_t nonSleepHandler = 0;
  std::unique_ptr<SleepGuard> m_SleepGuard;
  bool m_Loaded = false;
  bool m_LogSet = false;
};
