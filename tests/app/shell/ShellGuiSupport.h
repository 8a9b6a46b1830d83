#pragma once

// One Qt application for a whole test program, with every per-user folder in a private
// temporary folder (removed as the program ends) and the resources of the source tree, so the
// shared settings and languages start clean and the images and string tables are found. Its disk
// list holds no device of the machine.

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QWidget>
#include <string>

#include "ClippedTexts.h"
#include "LanguageChange.h"
#include "LibraryCaches.h"
#include "NSLanguage.h"
#include "ShellTestSupport.h"

inline const std::string& SourceResources() {
  static const std::string path = std::string(MIRENDALE_FIXTURE_DIR) + "/../../resources/files";
  return path;
}

inline QApplication& TestApplication() {
  static TemporaryFolder folder;
  static ScopedEnvironment* environment = [] {
    auto* scoped = new ScopedEnvironment();
    UsePrivateFolders(*scoped, folder);
    scoped->set("MIRENDALE_TEST_DISKS", std::string());
    scoped->set("MIRENDALE_RESOURCE_DIR", SourceResources());
    scoped->set("QT_QPA_PLATFORM", std::string("offscreen"));
    return scoped;
  }();
  (void)environment;
  static int argc = 1;
  static char name[] = "shell_gui_test";
  static char* argv[] = {name, nullptr};
  static QApplication* application = [] {
    KeepLibraryCachesInRuntimeFolder();
    auto* app = new QApplication(argc, argv);
    QApplication::setApplicationName("MirendaleRecovery");
    QApplication::setApplicationDisplayName("Mirendale Recovery");
    QApplication::setApplicationVersion("3.0.0");
    return app;
  }();
  return *application;
}

// Switches the shared language (and the application's direction) for a test.
inline void UseLanguage(LanguageId id) {
  TestApplication();
  NSLanguage::shareInstance().setLanguage(id);
  ApplyLanguageToQt(NSLanguage::shareInstance());
}
