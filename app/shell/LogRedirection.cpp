#include <unistd.h>

#include <ctime>

#include "LogFile.h"
#include "LogOffReadDevices.h"
#include "NSTools.h"
#include "StandardPaths.h"

void NSTools::SetLogFilePath() {
  const std::string folder = foundation::LogFolder();
  m_LogFilePath = folder;
  const auto make = [](const std::string& in, std::string& made) { return CreateLogFile(in, time(nullptr), made); };
  // Without a log folder the output stays where the process started it.
  std::string path;
  const int fd = foundation::StartLogFile(folder, make, path);
  if (fd >= 0) {
    if (RedirectStandardStreams(fd)) m_LogFile = path;
    close(fd);
  }
  // From the first read of a device the log folder lies on, the log goes on in the runtime folder.
  foundation::MoveOutputOffReadDevices(make, [this](const std::string& moved) {
    m_LogFilePath = foundation::ParentFolder(moved);
    m_LogFile = moved;
  });
}
