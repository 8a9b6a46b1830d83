#include "NSVirtualDiskManage.h"

#include "ProcessWide.h"

#include <sys/statfs.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "AtomicFile.h"
#include "ShellLog.h"
#include "StandardPaths.h"

namespace {

constexpr char kVolumeName[] = ".sovren";
constexpr char kHiddenFolder[] = ".DiskSovren";
constexpr size_t kMaxMeminfoBytes = 1u << 20;

bool CanQuery(const std::string& path) {
  struct statfs info {};
  return statfs(path.c_str(), &info) == 0;
}

}  // namespace

NSVirtualDiskManage& NSVirtualDiskManage::shareInstance() {
  static ProcessWide<NSVirtualDiskManage> shared;
  return shared.Get(
      [] { return std::make_unique<NSVirtualDiskManage>(ApplicationRuntimeFolder(), MountOperations::System()); });
}

NSVirtualDiskManage::NSVirtualDiskManage(std::string runtimeFolder, MountOperations mounts)
    : m_RuntimeFolder(std::move(runtimeFolder)), m_Mounts(std::move(mounts)) {}

std::string NSVirtualDiskManage::PathForName(const std::string& name) const { return m_RuntimeFolder + "/" + name; }

std::string NSVirtualDiskManage::PathDirForName() const { return m_RuntimeFolder + "/" + kHiddenFolder; }

bool NSVirtualDiskManage::isDisk() const { return m_isDiskPreViewPath || CanQuery(PathDirForName()); }

void NSVirtualDiskManage::CreatePreviewPath() {
  foundation::CreateFolderForDesktopUser(PathDirForName());
  std::error_code error;
  m_isDiskPreViewPath = std::filesystem::is_directory(PathDirForName(), error);
  m_nVirtualDiskSize = 1000;
}

void NSVirtualDiskManage::DeletePreviewPath() {
  RemoveFolderUnlessMounted(PathDirForName());
  m_isDiskPreViewPath = false;
}

void NSVirtualDiskManage::DeleteVirtualDisk() {
  unmountSovren();
  const std::string hidden = PathDirForName();
  if (!CanQuery(hidden)) return;
  if (m_Mounts.isMountPoint(hidden)) unmountAndEjectDisk(hidden);
  RemoveFolderUnlessMounted(hidden);
}

void NSVirtualDiskManage::unmountSovren() {
  const std::string volume = PathForName(kVolumeName);
  if (CanQuery(volume)) unmountAndEjectDisk(volume);
  if (m_VirtualDiskDev) unmountAndEjectDisk(*m_VirtualDiskDev);
  if (m_VirtualDiskName) unmountAndEjectDisk(*m_VirtualDiskName);
}

bool NSVirtualDiskManage::unmountAndEjectDisk(const std::string& path) {
  return m_Mounts.isMountPoint(path) && m_Mounts.unmount(path);
}

void NSVirtualDiskManage::RemoveFolderUnlessMounted(const std::string& path) {
  if (m_Mounts.isMountPoint(path)) {
    NSLog("【日志】[内存盘] 卷仍挂载在 " + path + "，保留其内容");
    return;
  }
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

int64_t NSVirtualDiskManage::availableMemory() {
  const auto meminfo = foundation::ReadWholeFile("/proc/meminfo", kMaxMeminfoBytes);
  return meminfo ? FreeMegabytesFromMeminfo(*meminfo) : 0;
}

int32_t VirtualDiskSizeForMemory(int64_t freeMegabytes) {
  const auto size = static_cast<int64_t>(0.8 * static_cast<double>(freeMegabytes));
  if (size <= 200) return 200;
  if (size >= 1000) return 1000;
  return static_cast<int32_t>(size);
}

int64_t FreeMegabytesFromMeminfo(const std::string& meminfo) {
  std::istringstream lines(meminfo);
  std::string name;
  int64_t kilobytes = 0;
  std::string unit;
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    if (fields >> name >> kilobytes && name == "MemFree:") return kilobytes * 1024 / 1000000;
  }
  return 0;
}

std::string ApplicationRuntimeFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const std::string base = runtime != nullptr && runtime[0] == '/' ? std::string(runtime)
                                                                   : "/run/user/" + std::to_string(foundation::DesktopUserId());
  return base + "/Mirendale";
}
