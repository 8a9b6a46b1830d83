#include <unistd.h>

#include <ctime>

#include "HandOverNote.h"
#include "LogFile.h"
#include "LogOffReadDevices.h"
#include "NSTools.h"
#include "ShellLog.h"
#include "StandardPaths.h"

void NSTools::SetLogFilePath() {
  if (m_LogSet) return;
  m_LogSet = true;
  const std::string folder = foundation::LogFolder();
  {
    std::lock_guard lock(m_LogMutex);
    m_LogFilePath = folder;
  }
  // The log keeps the name of the start, wherever and whenever it is written.
  const time_t start = time(nullptr);
  const auto startFile = [start](const std::string& in, std::string& made) { return CreateLogFile(in, start, made); };
  const auto placed = [this](const std::string& path) {
    std::lock_guard lock(m_LogMutex);
    m_LogFilePath = foundation::ParentFolder(path);
    m_LogFile = path;
  };
  // A start that reads no device keeps its log in the runtime folder; one that does writes it
  // where the read allows. Without a log folder the output stays where the process started it. A
  // run the launcher started takes up the log held by the run that handed over to it.
  const std::string& handedOver = TakenHandOverNote().heldLog;
  std::string refused;
  if (!foundation::HoldLogUntilFirstRead(folder, startFile, placed, handedOver, &refused)) {
    std::string path;
    const int fd = foundation::StartLogFile(folder, startFile, path);
    if (fd >= 0) {
      if (RedirectStandardStreams(fd)) placed(path);
      close(fd);
    }
  }
  if (!refused.empty()) NSLog("【日志】The held log " + handedOver + " was not taken up: " + refused);
  // From the first read of a device the log folder lies on, the log goes on in the runtime folder.
  const auto now = [](const std::string& in, std::string& made) { return CreateLogFile(in, time(nullptr), made); };
  foundation::MoveOutputOffReadDevices(now, placed);
}

std::optional<std::string> NSTools::LogFolderToOpen() {
  if (auto held = foundation::HeldLogFolder()) return held;
  return LogFilePath();
}

std::optional<std::string> NSTools::LogFilePath() const {
  std::lock_guard lock(m_LogMutex);
  return m_LogFilePath;
}

std::optional<std::string> NSTools::LogFile() const {
  std::lock_guard lock(m_LogMutex);
  return m_LogFile;
}
