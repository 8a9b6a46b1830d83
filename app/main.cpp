#include <QApplication>

#include "AppDelegate.h"
#include "NSHomeWindowController.h"
#include "NSKextManager.h"
#include "NSLanguage.h"
#include "NSTools.h"
#include "NSVirtualDiskManage.h"
#include "QtPreviewImageCodec.h"
#include "QtSettingsPlace.h"
#include "OnlineServices.h"
#include "ShellServices.h"

int main(int argc, char** argv) {
  // The media backend and the video view's renderers keep caches in the user's cache folder, which
  // may lie on the disk being recovered: the registry and the shader cache go to the runtime folder
  // (where previews write when the cache folder is on the scanned disk), Qt's shader cache nowhere.
  const std::string runtime = ApplicationRuntimeFolder();
  if (qEnvironmentVariableIsEmpty("GST_REGISTRY_1_0"))
    qputenv("GST_REGISTRY_1_0", QByteArray::fromStdString(runtime + "/gstreamer-registry.bin"));
  if (qEnvironmentVariableIsEmpty("MESA_SHADER_CACHE_DIR"))
    qputenv("MESA_SHADER_CACHE_DIR", QByteArray::fromStdString(runtime + "/mesa-shader-cache"));
  QCoreApplication::setAttribute(Qt::AA_DisableShaderDiskCache);
  QApplication app(argc, argv);
  QApplication::setApplicationName("MirendaleRecovery");
  QApplication::setApplicationDisplayName("Mirendale Recovery");
  QApplication::setApplicationVersion(MIRENDALE_VERSION);
  KeepQtSettingsWithOurs();

  ShellServices::shared().unloadKext = [] { NSKextManager::shareInstance().UnLoadKext(); };
  InstallQtPreviewImageCodec();

  AppDelegate delegate;
  // Both log as they start: after the log file is set up.
  delegate.registerServices = [] {
    RegisterOnlineServices(ShellServices::shared());
    QApplication::setLayoutDirection(NSLanguage::shareInstance().Direction() == 1 ? Qt::RightToLeft : Qt::LeftToRight);
  };
  delegate.makeHomeWindow = [&delegate]() -> std::shared_ptr<NSHomeWindowControllerInterface> {
    return std::make_shared<NSHomeWindowController>(
        NSDiskManager::shareInstance(), [&delegate](QWidget* parent) { return delegate.CreateMenuBar(parent); });
  };
  QApplication::setQuitOnLastWindowClosed(delegate.applicationShouldTerminateAfterLastWindowClosed());
  delegate.applicationDidFinishLaunching(MIRENDALE_VERSION);
  app.exec();
  // Closing the last window ends the run through the one exit path.
  NSTools::shareInstance().Exit();
}
