/*
 * Creates a RAM volume at one path, moves it to a hidden folder and creates it again when that
 * folder vanishes or is unmounted. Creation only mounts the volume; the move happens in
 * diskMounted, when the mount watch reports it. A repeating timer checks that the hidden folder
 * still answers. Clean-up unmounts first and removes folders afterwards, and keeps any folder
 * where a volume is still mounted. The preview folder uses the same hidden path without a volume,
 * and its flag makes isDisk true.
 */
#include "NSVirtualDiskManage.h"

#include "ProcessWide.h"

#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>

#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "AtomicFile.h"
#include "MountTableWatch.h"
#include "RuntimeFolder.h"
#include "ShellLog.h"
#include "StandardPaths.h"

namespace {

constexpr char kVolumeName[] = ".sovren";
constexpr char kHiddenFolder[] = ".DiskSovren";
constexpr size_t kMaxMeminfoBytes = 1u << 20;

// Success means that the path exists and its file system answers. A plain folder passes too, so
// mount points need their own test.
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

NSVirtualDiskManage::NSVirtualDiskManage(std::string runtimeFolder, MountOperations mounts,
                                         ramdisk::PrivilegedRunner runner)
    : m_RuntimeFolder(std::move(runtimeFolder)), m_Mounts(mounts), m_Disks(m_RuntimeFolder, mounts, std::move(runner)) {}

NSVirtualDiskManage::~NSVirtualDiskManage() = default;

void NSVirtualDiskManage::StartAutoChekDisk() {
  m_isAutomaticCheckDeleteDisk = true;
  unmountSovren();
  // Owned by this object, so the creation never runs after it is gone.
  if (!m_StartTimer) {
    m_StartTimer = std::make_unique<QTimer>();
    m_StartTimer->setSingleShot(true);
    QObject::connect(m_StartTimer.get(), &QTimer::timeout, [this] { CreateVirtualDisk(); });
  }
  // Calling this again within the 3 seconds starts the wait anew, so only one creation follows.
  m_StartTimer->start(3000);
}

void NSVirtualDiskManage::CreateVirtualDisk() {
  // Only an empty mount folder is cleared; a volume still mounted there keeps its contents.
  const std::string volume = PathForName(kVolumeName);
  if (!m_Mounts.isMountPoint(volume)) {
    std::error_code ignored;
    std::filesystem::remove(volume, ignored);
  }
  // The watch must run before the volume is created, or its mount could go unreported and the
  // volume would stay at its first path. Watch and timer are made once; later calls only create
  // the volume again.
  if (!m_MountWatch) {
    m_MountWatch = std::make_unique<diskarbitration::MountPointWatch>();
    m_MountWatch->Start({[this](const std::string& point) { diskMounted(point); },
                         [this](const std::string& point) { diskUnmounted(point); }});
  }
  RetCreateVirtualDisk();
  if (!m_CheckVirtualLoadTimer) {
    m_CheckVirtualLoadTimer = std::make_unique<QTimer>();
    QObject::connect(m_CheckVirtualLoadTimer.get(), &QTimer::timeout, [this] { CheckVirtualLoad(); });
    m_CheckVirtualLoadTimer->start(20000);
  }
}

void NSVirtualDiskManage::RetCreateVirtualDisk() {
  m_isAutomaticCheckDeleteDisk = false;
  m_nVirtualDiskSize = VirtualDiskSizeForMemory(availableMemory());
  const auto sectors = static_cast<uint64_t>(m_nVirtualDiskSize) * 1250;
  // The name is stored only on success, and diskMounted ignores mounts until it matches this name.
  if (m_Disks.createTmpDiskWithName(kVolumeName, sectors, false, false, true, {}, {}))
    m_VirtualDiskName = PathForName(kVolumeName);
}

void NSVirtualDiskManage::CheckVirtualLoad() {
  // An active preview folder also counts as a disk, so this check never tears it down.
  if (isDisk()) return;
  DeleteVirtualDisk();
  RetCreateVirtualDisk();
}

// The volume moves to the hidden folder: mounted there as well, then unmounted from its own path
// (a tmpfs lives only while mounted, so it cannot be unmounted first and mounted again later).
void NSVirtualDiskManage::diskMounted(const std::string& mountPoint) {
  if (!m_VirtualDiskName || mountPoint != *m_VirtualDiskName) return;
  struct stat info {};
  // With the volume mounted, stat reports the volume's own device, kept as text such as "0:52".
  if (::stat(mountPoint.c_str(), &info) == 0)
    m_VirtualDiskDev = std::to_string(major(info.st_dev)) + ":" + std::to_string(minor(info.st_dev));
  const std::string hidden = PathDirForName();
  // The order protects the contents: the first path is unmounted only after the hidden one is in
  // place. If either step before it fails, the volume stays where it is.
  if (ramdisk::MakePrivateFolder(hidden) && m_Disks.adjust(mountPoint, hidden)) m_Disks.unmount(mountPoint);
}

void NSVirtualDiskManage::diskUnmounted(const std::string& mountPoint) {
  // Losing the hidden mount means the volume is gone, so a new one is created at once. Losing the
  // first path is the normal end of the move and only makes sure the hidden folder exists.
  if (isUnmount(mountPoint)) {
    RetCreateVirtualDisk();
    return;
  }
  if (m_VirtualDiskName && mountPoint == *m_VirtualDiskName) ramdisk::MakePrivateFolder(PathDirForName());
}

bool NSVirtualDiskManage::isUnmount(const std::string& mountPoint) const { return mountPoint == PathDirForName(); }

std::string NSVirtualDiskManage::PathForName(const std::string& name) const { return m_RuntimeFolder + "/" + name; }

std::string NSVirtualDiskManage::PathDirForName() const { return m_RuntimeFolder + "/" + kHiddenFolder; }

bool NSVirtualDiskManage::isDisk() const { return m_isDiskPreViewPath || CanQuery(PathDirForName()); }

void NSVirtualDiskManage::CreatePreviewPath() {
  foundation::CreateFolderForDesktopUser(PathDirForName());
  std::error_code error;
  m_isDiskPreViewPath = std::filesystem::is_directory(PathDirForName(), error);
  // A fixed figure: free memory is not measured for a plain folder.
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
  // If the unmount fails, the next call finds the volume still mounted and leaves its files alone.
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
  // Only a mount point is unmounted, so unmountSovren may pass the same path twice: the second
  // time this returns false without another attempt.
  return m_Mounts.isMountPoint(path) && m_Disks.unmount(path);
}

void NSVirtualDiskManage::RemoveFolderUnlessMounted(const std::string& path) {
  // remove_all would descend into a mounted volume and delete its files.
  if (m_Mounts.isMountPoint(path)) {
    NSLog("【日志】[内存盘] 卷仍挂载在 " + path + "，保留其内容");
    return;
  }
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

int64_t NSVirtualDiskManage::availableMemory() {
  const auto meminfo = foundation::ReadWholeFile("/proc/meminfo", kMaxMeminfoBytes);
  // An unreadable file gives 0, which VirtualDiskSizeForMemory turns into the minimum of 200.
  return meminfo ? FreeMegabytesFromMeminfo(*meminfo) : 0;
}

int32_t VirtualDiskSizeForMemory(int64_t freeMegabytes) {
  // 600 MB free gives 480; 250 gives 200 and 1250 gives 1000. The limits are applied before the
  // narrowing, so the result fits 32 bits.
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
    // "MemFree: 2048000 kB" gives 2048000 * 1024 / 1000000 = 2097. Multiplying first keeps the
    // precision that an early integer division would lose. Lines without a number in second place
    // are skipped.
    if (fields >> name >> kilobytes && name == "MemFree:") return kilobytes * 1024 / 1000000;
  }
  return 0;
}

std::string ApplicationRuntimeFolder() {
  // Root's own files never lie in a folder of the user it acts for, who could swap it for a link.
  if (foundation::ActsForAnotherUser()) return foundation::RuntimeFolder();
  const std::string given = foundation::GivenRuntimeDirectory();
  // For user id 1000 and no given directory the result is /run/user/1000/Mirendale. The path is
  // only put together here, not created.
  const std::string base = !given.empty() ? given : "/run/user/" + std::to_string(foundation::DesktopUserId());
  return base + "/Mirendale";
}
