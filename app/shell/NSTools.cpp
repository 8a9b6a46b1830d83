/*
 * Runs the start-up probes once and keeps their results, builds the folder paths for previews and
 * scan records, and holds the request that keeps the display awake. Load sets the log path before
 * it writes its first line, then probes the system, and touches sleep handling only when D-Bus is
 * there. PreventSleep and PreventSleepNotifications share one SleepGuard, made by whichever needs
 * it first.
 */
#include "NSTools.h"

#include "ProcessWide.h"

#include <QCoreApplication>

#include "AtomicFile.h"
#include "Dates.h"
#include "HomeFiles.h"
#include "NSVirtualDiskManage.h"
#include "ShellLog.h"
#include "SleepGuard.h"
#include "StandardPaths.h"

namespace {

constexpr size_t kMaxProbeFileBytes = 4u << 20;

// A failed read becomes an empty text, so the parsers get "" instead of an error.
std::string ReadProbeFile(const char* path) { return foundation::ReadWholeFile(path, kMaxProbeFileBytes).value_or(""); }

}  // namespace

NSTools& NSTools::shareInstance() {
  static ProcessWide<NSTools> shared;
  // The constructor is private, out of reach of std::make_unique, hence the plain new.
  return shared.Get([] { return std::unique_ptr<NSTools>(new NSTools()); });
}

NSTools::NSTools() = default;
// Defined here because the unique_ptr needs the complete SleepGuard type to delete it.
NSTools::~NSTools() = default;

void NSTools::Load() {
  if (m_Loaded) return;
  m_Loaded = true;
  SetLogFilePath();
  m_SysVersion = OsVersionFromOsRelease(ReadProbeFile("/etc/os-release"));
  NSLog("【日志】软件版本：" + QCoreApplication::applicationVersion().toStdString());
  NSLog("【日志】系统版本：" + m_SysVersion.value_or(""));
  CheckCPU();
  CheckSIP();
  if (!SleepGuard::BusAvailable()) {
    NSLog("【日志】【电源】没有 D-Bus：不保持屏幕常亮，不记录休眠与唤醒");
    return;
  }
  PreventSleep(true);
  PreventSleepNotifications();
}

void NSTools::CheckSIP() {
  const std::string output = SipStatusOutput();
  nSipState = ParseSipStatus(output);
  const char* tag = nSipState == SipStateDisabled ? "【日志】[SIP禁用] "
                    : nSipState == SipStateEnabled ? "【日志】[SIP启用] "
                                                   : "【日志】[SIP未知] ";
  NSLog(tag + SipLogText(output));
}

void NSTools::CheckCPU() {
  strCPUModel = CpuBrandFromCpuinfo(ReadProbeFile("/proc/cpuinfo"));
  NSLog("【日志】[CPU型号] " + strCPUModel);
}

std::string NSTools::HomePath() const { return foundation::DesktopUserHome(); }

std::string NSTools::DesktopPath() const { return foundation::DesktopFolder(); }

std::string NSTools::PreviewCachePath() const { return foundation::OwnCacheFolder() + "/.Preview"; }

std::vector<std::string> NSTools::PreviewCacheRoots() const {
  return {PreviewCachePath(), ApplicationRuntimeFolder() + "/.Preview"};
}

void NSTools::DeletePreviewCachePath() {
  // Copies may lie in either root, so both are removed, not just the preferred one.
  for (const std::string& root : PreviewCacheRoots()) foundation::RemoveOwnTree(root);
}

std::vector<std::string> NSTools::SaveRecordCachePaths() const {
  return {foundation::OwnCacheFolder() + "/MirendaleRecovery", ApplicationRuntimeFolder() + "/MirendaleRecovery"};
}

void NSTools::PreventSleep(bool prevent) {
  if (prevent) {
    // Zero means no request is held. A repeated call keeps the first handle, so a single release
    // ends it; after a failed Take the next call tries again.
    if (nonSleepHandler != 0) return;
    if (!m_SleepGuard) m_SleepGuard = std::make_unique<SleepGuard>();
    nonSleepHandler = m_SleepGuard->Take(QStringLiteral("Prevent Sleep"));
    if (nonSleepHandler == 0) NSLog("Can't disable powersave");
    return;
  }
  if (nonSleepHandler == 0) return;
  m_SleepGuard->Release(nonSleepHandler);
  nonSleepHandler = 0;
}

void NSTools::PreventSleepNotifications() {
  if (!m_SleepGuard) m_SleepGuard = std::make_unique<SleepGuard>();
  if (!m_SleepGuard->SubscribeSleepNotes()) NSLog("【日志】【系统休眠】无法监听休眠与唤醒：没有系统总线");
}
