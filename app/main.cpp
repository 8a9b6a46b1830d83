#include <QApplication>

#include <cstdio>
#include <string>

#include "AppDelegate.h"
#include "CallersEnvironment.h"
#include "DescriptorRoom.h"
#include "HandOverNote.h"
#include "LibraryCaches.h"
#include "MallocTunables.h"
#include "NSDiskManager.h"
#include "NSHomeWindowController.h"
#include "NSKextManager.h"
#include "NSLanguage.h"
#include "NSTools.h"
#include "NSVirtualDiskManage.h"
#include "PictureReader.h"
#include "ProgramFaultNotice.h"
#include "QtPreviewImageCodec.h"
#include "QtSettingsPlace.h"
#include "ReaderProcess.h"
#include "RuntimeFolder.h"
#include "LowLimitPainting.h"
#include "OnlineServices.h"
#include "ShellServices.h"

int main(int argc, char** argv) {
  // Before anything is allocated: the C library reads the allocator setting as the process starts.
  RestartWithHugePageMalloc(argv);
  // The readers and the player started ahead of their files hold descriptors too: all the room
  // the system grants, and they are kept only well within it.
  RaiseOpenFileLimit();
  // What the run that handed over left in the environment is taken out of it before anything can
  // pass it on; a root run a user started keeps of that user's environment only the display.
  TakenHandOverNote();
  KeepOnlyWhatTheCallersRunNeeds();
  // At a low open-file limit a window never waits for a descriptor to paint.
  PaintWithoutSharedMemoryAtALowLimit();
  // Without a runtime folder named (a start through pkexec), Qt would make one of its own under
  // /tmp, which may lie on the disk being recovered: name ours, for Qt and the service alike.
  std::string runtimeError;
  foundation::NameRuntimeFolder(runtimeError);
  if (!runtimeError.empty()) std::fprintf(stderr, "%s\n", runtimeError.c_str());
  KeepLibraryCachesInRuntimeFolder();
  QApplication app(argc, argv);
  QApplication::setApplicationName("MirendaleRecovery");
  QApplication::setApplicationDisplayName("Mirendale Recovery");
  QApplication::setApplicationVersion(MIRENDALE_VERSION);
  KeepQtSettingsWithOurs();

  ShellServices::shared().unloadKext = [] { NSKextManager::shareInstance().UnLoadKext(); };
  InstallQtPreviewImageCodec();
  // A reader or the player that cannot run for any file is said once, before the first is started.
  TellProgramFaultsTo([](const ProgramFault& fault) {
    ShowProgramFault({fault.program, fault.kind == ProgramFault::Kind::notConfined, fault.reason, fault.Words()});
  });
  // Tiles and previews are read by readers started ahead of them.
  KeepPictureReadersReady();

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
