#include <unistd.h>

#include <cstdlib>

#include "LogOffReadDevices.h"
#include "NSTools.h"
#include "NSVirtualDiskManage.h"
#include "ProcessExit.h"
#include "RootRelaunch.h"
#include "ShellLog.h"
#include "ShellServices.h"
#include "StandardPaths.h"

bool NSTools::isSudoRun() {
  // Root already, started by the launcher, or no launcher to start again with rights: nothing to try.
  if (::geteuid() == 0 || !RelaunchTarget(foundation::ResourceDir(), WasHandedOver())) return true;
  return RootTest(kRootMarkerPath);
}

void NSTools::RootRun() {
  const auto launcher = RelaunchTarget(foundation::ResourceDir(), WasHandedOver());
  if (!launcher) return;
  NSLog("【日志】Root 运行[" + *launcher + "]");
  // This run reads no disk and ends here: its log stays held in the runtime folder, where the
  // launcher writes its own lines too, and the run the launcher starts takes it up. A log held in
  // memory cannot be handed over: it ends here (see foundation::PlaceHeldLog).
  const std::string held = foundation::HeldLogToHandOver();
  if (held.empty()) foundation::PlaceHeldLog();
  std::vector<std::string> environment = {std::string(kHandedOverVariable) + "=1"};
  if (!held.empty()) environment.push_back(std::string(kHeldLogVariable) + "=" + held);
  if (!StartDetached(*launcher, environment)) {
    NSLog("【日志】Root 运行失败，以普通权限继续运行");
    return;
  }
  foundation::LeaveHeldLog();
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
