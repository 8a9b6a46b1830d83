#include <unistd.h>

#include <ctime>

#include "LogFile.h"
#include "NSTools.h"
#include "StandardPaths.h"

void NSTools::SetLogFilePath() {
  const std::string folder = foundation::LogFolder();
  m_LogFilePath = folder;
  // Without a log folder the output stays where the process started it.
  if (!foundation::CreateFolder(folder, true)) return;
  std::string path;
  const int fd = CreateLogFile(folder, time(nullptr), path);
  if (fd < 0) return;
  if (RedirectStandardStreams(fd)) m_LogFile = path;
  close(fd);
}
