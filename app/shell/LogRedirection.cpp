#include <unistd.h>

#include <ctime>

#include "LogFile.h"
#include "LogOffReadDevices.h"
#include "NSTools.h"
#include "StandardPaths.h"

void NSTools::SetLogFilePath() {
  const std::string folder = foundation::LogFolder();
  m_LogFilePath = folder;
  // The log keeps the name of the start, wherever and whenever it is written.
  const time_t start = time(nullptr);
  const auto startFile = [start](const std::string& in, std::string& made) { return CreateLogFile(in, start, made); };
  const auto placed = [this](const std::string& path) {
    m_LogFilePath = foundation::ParentFolder(path);
    m_LogFile = path;
  };
  // A start that reads no device writes its log when it ends; one that does, where the read
  // allows. Without a log folder the output stays where the process started it.
  if (!foundation::HoldLogUntilFirstRead(folder, startFile, placed)) {
    std::string path;
    const int fd = foundation::StartLogFile(folder, startFile, path);
    if (fd >= 0) {
      if (RedirectStandardStreams(fd)) m_LogFile = path;
      close(fd);
    }
  }
  // From the first read of a device the log folder lies on, the log goes on in the runtime folder.
  const auto now = [](const std::string& in, std::string& made) { return CreateLogFile(in, time(nullptr), made); };
  foundation::MoveOutputOffReadDevices(now, placed);
}

std::optional<std::string> NSTools::LogFolderToOpen() {
  foundation::PlaceHeldLog();
  return m_LogFilePath;
}
