#pragma once

// The preview RAM volume: a tmpfs under the runtime folder. Nothing in the application starts the
// automatic creation; what runs is the clean-up at exit, which unmounts a left-over volume and
// removes its hidden mount folder, and the preview folder that the preview windows use.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "MountOperations.h"
#include "TmpDiskManager.h"

class QTimer;
namespace diskarbitration {
class MountPointWatch;
}

class NSVirtualDiskManage {
 public:
  static NSVirtualDiskManage& shareInstance();
  // runtimeFolder: where volumes and the hidden mount folder live.
  NSVirtualDiskManage(std::string runtimeFolder, MountOperations mounts,
                      ramdisk::PrivilegedRunner runner = ramdisk::RunPrivileged);
  ~NSVirtualDiskManage();

  // Unmounts a left-over volume and creates the volume 3 s later (needs a Qt event loop).
  void StartAutoChekDisk();
  // Creates the volume and starts the 20 s health check.
  void CreateVirtualDisk();
  void RetCreateVirtualDisk();
  // Recreates the volume when its hidden mount folder is gone.
  void CheckVirtualLoad();
  // Mount and unmount notifications, by mount point.
  void diskMounted(const std::string& mountPoint);
  void diskUnmounted(const std::string& mountPoint);
  bool isUnmount(const std::string& mountPoint) const;
  bool isAutomaticCheckDeleteDisk() const { return m_isAutomaticCheckDeleteDisk; }

  std::string PathForName(const std::string& name) const;
  std::string PathDirForName() const;
  std::string VirtualDiskPath() const { return PathDirForName(); }

  bool isDisk() const;
  void CreatePreviewPath();
  void DeletePreviewPath();
  void DeleteVirtualDisk();
  void unmountSovren();
  bool unmountAndEjectDisk(const std::string& path);

  const std::optional<std::string>& VirtualDiskName() const { return m_VirtualDiskName; }
  const std::optional<std::string>& VirtualDiskDev() const { return m_VirtualDiskDev; }
  int32_t nVirtualDiskSize() const { return m_nVirtualDiskSize; }
  bool isDiskPreViewPath() const { return m_isDiskPreViewPath; }

  // Free physical memory in megabytes (1,000,000 bytes); 0 when unknown.
  static int64_t availableMemory();

 private:
  // Removes the folder with its contents, but never the contents of a volume still mounted there.
  void RemoveFolderUnlessMounted(const std::string& path);

  const std::string m_RuntimeFolder;
  const MountOperations m_Mounts;
  TmpDiskManager m_Disks;
  bool m_isAutomaticCheckDeleteDisk = false;
  std::unique_ptr<diskarbitration::MountPointWatch> m_MountWatch;
  std::unique_ptr<QTimer> m_StartTimer;
  std::unique_ptr<QTimer> m_CheckVirtualLoadTimer;
  std::optional<std::string> m_VirtualDiskName;
  std::optional<std::string> m_VirtualDiskDev;
  int32_t m_nVirtualDiskSize = 0;
  bool m_isDiskPreViewPath = false;
};

// The volume's size in megabytes for the given free memory: 80 %, at least 200, at most 1000.
int32_t VirtualDiskSizeForMemory(int64_t freeMegabytes);
// MemFree of a /proc/meminfo text, in megabytes; 0 when absent.
int64_t FreeMegabytesFromMeminfo(const std::string& meminfo);
// As root acting for another user, root's own runtime folder (foundation::RuntimeFolder); otherwise the runtime folder
// the environment gave or /run/user/<user id>, joined with "Mirendale".
std::string ApplicationRuntimeFolder();
