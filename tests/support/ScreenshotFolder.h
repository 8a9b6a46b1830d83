#pragma once
// Where a test's grabs go: MIRENDALE_SCREENSHOT_DIR, where they stay for a look by eye; else a
// scratch folder removed as the test program ends, so a run leaves no pictures behind.
#include <QDir>
#include <QString>
#include <QtGlobal>

#include "../platform/foundation/TemporaryFolder.h"

inline QString ScreenshotFolder() {
  if (qEnvironmentVariableIsSet("MIRENDALE_SCREENSHOT_DIR")) {
    const QString folder = qEnvironmentVariable("MIRENDALE_SCREENSHOT_DIR");
    QDir().mkpath(folder);
    return folder;
  }
  static const TemporaryFolder scratch;
  return QString::fromStdString(scratch.path());
}
