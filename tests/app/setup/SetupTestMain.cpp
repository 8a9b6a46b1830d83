#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "NSLanguage.h"
#include "ProgramRuntimeFolder.h"
#include "SetupTestSupport.h"

void UseLanguage(int64_t id) { NSLanguage::shareInstance().setLanguage(id); }

namespace {
QString g_RunDeviceFolder;
}  // namespace

QString RunDeviceFolder() { return g_RunDeviceFolder; }
void UseRunDeviceFolder() { qputenv("MIRENDALE_DEVICE_DIR", g_RunDeviceFolder.toUtf8()); }

int main(int argc, char** argv) {
  // Settings of this run go to a folder of its own.
  QTemporaryDir config;
  qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
  qputenv("XDG_CACHE_HOME", config.path().toUtf8());
  qputenv("XDG_STATE_HOME", config.path().toUtf8());
  qputenv("MIRENDALE_RESOURCE_DIR", QByteArray(MIRENDALE_BUILD_DIR) + "/share/mirendale");
  // A page that listens to the machine's devices lists none of them.
  qputenv("MIRENDALE_TEST_DISKS", QByteArray());
  QTemporaryDir devices;
  g_RunDeviceFolder = devices.path();
  UseRunDeviceFolder();
  ProgramRuntimeFolder runtime;
  QApplication app(argc, argv);
  QApplication::setApplicationDisplayName("Mirendale Recovery");
  UseLanguage(0);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
