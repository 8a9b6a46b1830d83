#include <unistd.h>

#include <cstdlib>

#include "Dates.h"
#include "LogOffReadDevices.h"
#include "NSTools.h"
#include "NSVirtualDiskManage.h"
#include "ProcessExit.h"
#include "RootRelaunch.h"
#include "ShellLog.h"
#include "ShellServices.h"
#include "StandardPaths.h"
#include "UserDefaults.h"

bool NSTools::isSudoRun() {
  // Root already, or no launcher to start again with rights: nothing to try, so nothing to store.
  if (::geteuid() == 0 || !RelaunchTarget(foundation::ResourceDir(), std::getenv(kUnprivilegedVariable) != nullptr))
    return true;
  return RootTest(foundation::NSUserDefaults::standardUserDefaults(), kRootMarkerPath, foundation::NowMilliseconds());
}

void NSTools::RootRun() {
  const auto launcher = RelaunchTarget(foundation::ResourceDir(), std::getenv(kUnprivilegedVariable) != nullptr);
  if (!launcher) return;
  NSLog("【日志】Root 运行[" + *launcher + "]");
  // This run reads no disk and ends here: its log is written now, so the launcher's own lines
  // land in it and not in a held file that goes away.
  foundation::PlaceHeldLog();
  if (!StartDetached(*launcher)) {
    NSLog("【日志】Root 运行失败，以普通权限继续运行");
    return;
  }
  Exit();
}

void NSTools::Exit() {
  ExitSteps steps;
  steps.deleteVirtualDisk = [] { NSVirtualDiskManage::shareInstance().DeleteVirtualDisk(); };
  steps.deletePreviewPath = [] { NSVirtualDiskManage::shareInstance().DeletePreviewPath(); };
  steps.eventAction = [] {
    if (const auto& reporter = ShellServices::shared().userActionAnalysis) reporter->EventAction(1);
  };
  steps.deletePreviewCachePath = [this] { DeletePreviewCachePath(); };
  steps.releaseSleepAssertion = [this] { PreventSleep(false); };
  RunExitSteps(steps);
}
