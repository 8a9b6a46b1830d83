#include <QApplication>
#include <QMainWindow>

#include "AppDelegate.h"
#include "NSLanguage.h"
#include "NSTools.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("MirendaleRecovery");
  QApplication::setApplicationVersion(MIRENDALE_VERSION);

  AppDelegate delegate;
  delegate.RunShellLaunchSteps(MIRENDALE_VERSION);

  const NSLanguage& language = NSLanguage::shareInstance();
  QApplication::setLayoutDirection(language.Direction() == 1 ? Qt::RightToLeft : Qt::LeftToRight);
  QApplication::setQuitOnLastWindowClosed(delegate.applicationShouldTerminateAfterLastWindowClosed());

  QMainWindow window;
  window.setWindowTitle(language.Localized(QStringLiteral("AppName")));
  window.resize(960, 640);
  window.show();
  app.exec();
  // Closing the last window ends the run through the one exit path.
  NSTools::shareInstance().Exit();
}
