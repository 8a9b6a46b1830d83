#include <QApplication>

#include "AppDelegate.h"
#include "NSHomeWindowController.h"
#include "NSKextManager.h"
#include "NSLanguage.h"
#include "NSTools.h"
#include "QtPreviewImageCodec.h"
#include "OnlineServices.h"
#include "ShellServices.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("MirendaleRecovery");
  QApplication::setApplicationDisplayName("Mirendale Recovery");
  QApplication::setApplicationVersion(MIRENDALE_VERSION);

  ShellServices::shared().unloadKext = [] { NSKextManager::shareInstance().UnLoadKext(); };
  InstallQtPreviewImageCodec();
  RegisterOnlineServices(ShellServices::shared());

  AppDelegate delegate;
  delegate.makeHomeWindow = [&delegate]() -> std::shared_ptr<NSHomeWindowControllerInterface> {
    return std::make_shared<NSHomeWindowController>(NSDiskManager::shareInstance(),
                                                    [&delegate](QWidget* parent) { return delegate.CreateMenuBar(parent); });
  };
  QApplication::setLayoutDirection(NSLanguage::shareInstance().Direction() == 1 ? Qt::RightToLeft : Qt::LeftToRight);
  QApplication::setQuitOnLastWindowClosed(delegate.applicationShouldTerminateAfterLastWindowClosed());
  delegate.applicationDidFinishLaunching(MIRENDALE_VERSION);
  app.exec();
  // Closing the last window ends the run through the one exit path.
  NSTools::shareInstance().Exit();
}
