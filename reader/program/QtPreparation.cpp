// What the Qt reader makes ready while files can still be opened: its image plugins.

#include "Confinement.h"
#include "FitDecode.h"
#include "ReaderTasks.h"

#include <QBuffer>
#include <QImageReader>
#include <QThreadPool>

namespace {

// Qt's image plugins of the formats the application shows (PNG, BMP and PNM readers are Qt's
// own), loaded while files can still be opened; a judgement needs only those of the formats no
// header reader here reads, which Qt tells from the content. Another plugin's load fails under
// the filter: its format, which the application does not show, is read by none.
constexpr const char* kQtOnlyFormats[] = {"ico", "icns", "tga"};
constexpr const char* kJudgedFormats[] = {"jpeg", "gif", "tiff", "webp"};

void LoadPlugin(const char* format) {
  QBuffer none;
  none.open(QIODevice::ReadOnly);
  QImageReader reader(&none, format);
  // Only that format's plugin: none other is tried on the empty bytes.
  reader.setAutoDetectImageFormat(false);
  reader.canRead();
}

void LoadWhatTasksNeed(PictureReaderTask task) {
  for (const char* format : kQtOnlyFormats) LoadPlugin(format);
  if (task != PictureReaderTask::judge) {
    for (const char* format : kJudgedFormats) LoadPlugin(format);
  }
  QThreadPool::globalInstance()->setMaxThreadCount(kPoolThreads);
}

}  // namespace

void PrepareDecoders(const PictureReaderRequest& request) {
  LoadWhatTasksNeed(request.task);
  InstallAllocationLimit(request.limits.memoryBytes);
}
