// The start of the tests that show the real results page: a QApplication, the resources of the
// build, and the picture codec the application installs at start-up.
#include <QApplication>

#include <gtest/gtest.h>

#include "ProgramRuntimeFolder.h"
#include "QtPreviewImageCodec.h"

int main(int argc, char** argv) {
  qputenv("MIRENDALE_RESOURCE_DIR", QByteArray(MIRENDALE_BUILD_DIR) + "/share/mirendale");
  ProgramRuntimeFolder runtime;
  QApplication application(argc, argv);
  InstallQtPreviewImageCodec();  // as the application does at start-up
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
