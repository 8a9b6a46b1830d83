#include "QtSettingsPlace.h"

#include <QSettings>

#include "ReadDevices.h"
#include "UserDefaults.h"

namespace {

// A folder below a file: Qt cannot make it, so nothing is kept.
constexpr char kNowhere[] = "/dev/null/Mirendale";

void PointQtSettings() {
  const auto folder = foundation::NSUserDefaults::standardUserDefaults().writeFolder();
  const QString path = folder ? QString::fromStdString(*folder) : QString::fromLatin1(kNowhere);
  // Qt's folder chooser asks for the native format, which on Linux is the INI one.
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, path);
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, path);
}

}  // namespace

void KeepQtSettingsWithOurs() {
  PointQtSettings();
  foundation::WhenDeviceRead(PointQtSettings);
}
