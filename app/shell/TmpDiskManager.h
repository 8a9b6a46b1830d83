#pragma once

// Creates and registers RAM volumes: a tmpfs per volume, mounted through the privileged side on a
// private folder named after the volume in the volumes folder.

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "MountOperations.h"
#include "RamDisk.h"
#include "TmpDiskFile.h"
#include "UserDefaults.h"

inline constexpr char kAutoCreateKey[] = "autoCreate";
inline constexpr char kVolumeMarkerFile[] = ".sovrenDisk";

class TmpDiskManager {
 public:
  // defaults: where the registry lives; nullptr means the application's own.
  TmpDiskManager(std::string volumesFolder, MountOperations mounts, ramdisk::PrivilegedRunner runner,
                 foundation::NSUserDefaults* defaults = nullptr);

  std::string pathForName(const std::string& name) const;
  bool exists(const TmpDiskFile& file) const;

  // sectors: 512-byte sectors. False for an empty or unusable name or when something is already at
  // the volume's path; otherwise mounts the volume, writes its marker and folders, calls onSuccess.
  bool createTmpDiskWithName(const std::string& name, uint64_t sectors, bool autoCreate, bool indexed, bool hidden,
                             const std::vector<std::string>& folders, const std::function<void()>& onSuccess);
  // Registered volumes with a name and a size whose name is in the set (every one for an empty set).
  std::vector<TmpDiskFile> knownVolumesWithNames(const std::set<std::string>& names) const;
  void autoCreateVolumesWithNames(const std::set<std::string>& names);
  void ejectVolumesWithNames(const std::set<std::string>& names, bool recreate);

  // Shows the volume in the file manager; false when nothing could be started.
  bool openVolumeWithName(const std::string& name) const;

  // Mounts the file system at `device` (a mounted RAM volume) at the folder as well.
  bool adjust(const std::string& device, const std::string& path);
  // Unmounts the volume at the path; with administrator rights when the process lacks them (a
  // volume mounted through pkexec is root's mount). True when it was unmounted.
  bool unmount(const std::string& path);
  bool SudoShell(const std::vector<std::string>& argv);

 private:
  foundation::NSUserDefaults& Defaults() const;
  void Register(const TmpDiskFile& file);

  const std::string m_VolumesFolder;
  const MountOperations m_Mounts;
  const ramdisk::PrivilegedRunner m_Runner;
  const ramdisk::VolumeOwner m_Owner = ramdisk::DesktopOwner();
  foundation::NSUserDefaults* m_Defaults;
};
