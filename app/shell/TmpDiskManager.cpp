/*
 * Creates, remembers and ejects RAM volumes, each a tmpfs mounted on a folder of its name below
 * m_VolumesFolder. The registry in the user defaults lists the volumes to recreate: Register adds
 * to it, and knownVolumesWithNames reads it for both the automatic creation and the ejection.
 * Mount commands go through the injected m_Runner, while m_Mounts answers what is mounted and gets
 * the first try at unmounting.
 */
#include "TmpDiskManager.h"

#include <strings.h>

#include <filesystem>
#include <optional>
#include <sstream>

#include "DesktopOpen.h"
#include "PropertyList.h"
#include "RootRelaunch.h"
#include "ShellLog.h"

namespace {

constexpr uint64_t kSectorBytes = 512;

// A folder inside the volume: relative, every step a plain name (no "..", no empty step).
bool IsInsideFolder(const std::string& folder) {
  // "a/b" passes, while "/a", "a//b" and "a/../b" fail on a step. getline reports no empty step
  // after a final "/", so "a/" needs the test at the end.
  if (folder.empty()) return false;
  std::istringstream steps(folder);
  std::string step;
  while (std::getline(steps, step, '/')) {
    if (!IsSinglePathComponent(step)) return false;
  }
  return folder.back() != '/';
}

// Reads one registry entry. An entry without a usable name or a positive size is dropped, whereas
// missing or mistyped flags become false and folders that are not strings are skipped.
std::optional<TmpDiskFile> FileOfEntry(const foundation::PlistValue& entry) {
  const auto* name = entry.find("name") ? entry.find("name")->asString() : nullptr;
  const auto size = entry.find("size") ? entry.find("size")->asInteger() : std::nullopt;
  // The sign is checked before the cast below, which would turn a negative size into a huge one.
  if (name == nullptr || name->empty() || !size || *size <= 0) return std::nullopt;
  TmpDiskFile file;
  file.name = *name;
  file.size = static_cast<uint64_t>(*size);
  if (const auto* flag = entry.find("indexed")) file.indexed = flag->asBool().value_or(false);
  if (const auto* flag = entry.find("hidden")) file.hidden = flag->asBool().value_or(false);
  if (const auto* list = entry.find("folders"); list && list->asArray()) {
    for (const auto& folder : *list->asArray()) {
      if (const auto* text = folder.asString()) file.folders.push_back(*text);
    }
  }
  return file;
}

}  // namespace

TmpDiskManager::TmpDiskManager(std::string volumesFolder, MountOperations mounts, ramdisk::PrivilegedRunner runner,
                               foundation::NSUserDefaults* defaults)
    : m_VolumesFolder(std::move(volumesFolder)),
      m_Mounts(std::move(mounts)),
      m_Runner(std::move(runner)),
      m_Defaults(defaults) {}

std::string TmpDiskManager::pathForName(const std::string& name) const { return m_VolumesFolder + "/" + name; }

bool TmpDiskManager::exists(const TmpDiskFile& file) const {
  std::error_code error;
  // symlink_status does not follow links, so even a dangling link counts as taking the name.
  return std::filesystem::exists(std::filesystem::symlink_status(pathForName(file.name), error));
}

// A store passed to the constructor is used by pointer and must outlive this manager; null selects
// the standard defaults.
foundation::NSUserDefaults& TmpDiskManager::Defaults() const {
  return m_Defaults != nullptr ? *m_Defaults : foundation::NSUserDefaults::standardUserDefaults();
}

bool TmpDiskManager::createTmpDiskWithName(const std::string& name, uint64_t sectors, bool autoCreate, bool indexed,
                                           bool hidden, const std::vector<std::string>& folders,
                                           const std::function<void()>& onSuccess) {
  // The name becomes one step of the mount path, so it must not be able to lead out of the volumes
  // folder.
  if (!IsSinglePathComponent(name) || sectors == 0) return false;
  TmpDiskFile file{hidden, indexed, name, sectors, folders};
  if (exists(file)) return false;
  // The entry is stored before the mount is tried, so a volume that fails to mount now is still
  // known to a later autoCreateVolumesWithNames.
  if (autoCreate) Register(file);

  // Every volume is private to the user the application runs for; there is no file browser to
  // hide it from and no index to switch on, so the hidden and index flags are only kept in the
  // registry.
  const std::string path = pathForName(name);
  // The order matters: the parent folder comes before the mount folder, and the mount before the
  // ownership check, which then looks at the mounted volume. The size is converted from sectors,
  // so 2048 of them give 1048576 bytes.
  if (ramdisk::MakePrivateFolder(m_VolumesFolder) && ramdisk::MakePrivateFolder(path) &&
      m_Runner(ramdisk::TmpfsMountCommand(sectors * kSectorBytes, path, m_Owner)) &&
      ramdisk::IsFolderOf(path, m_Owner)) {
    auto marker = foundation::PlistValue::Dictionary();
    marker.set("backup", foundation::PlistValue::Boolean(false));
    foundation::WritePropertyListFile(path + "/" + kVolumeMarkerFile, marker);
    for (const auto& folder : folders) {
      std::error_code ignored;
      // Unsuitable folders are skipped one by one, and an error in creating one does not stop the
      // rest.
      if (IsInsideFolder(folder)) std::filesystem::create_directories(path + "/" + folder, ignored);
    }
  } else {
    NSLog("【日志】[内存盘] 无法创建 " + path);
  }
  if (onSuccess) onSuccess();
  return true;
}

void TmpDiskManager::Register(const TmpDiskFile& file) {
  auto& defaults = Defaults();
  auto registry = defaults.objectForKey(kAutoCreateKey).value_or(foundation::PlistValue::Array());
  // A stored value of another type is replaced by an empty list, so that the new entry can be
  // added.
  if (!registry.isArray()) registry = foundation::PlistValue::Array();
  for (const auto& entry : *registry.asArray()) {
    const auto* name = entry.find("name") ? entry.find("name")->asString() : nullptr;
    // Names are compared without regard to ASCII case. The entry already there wins and keeps its
    // size, flags and folders.
    if (name != nullptr && strcasecmp(name->c_str(), file.name.c_str()) == 0) return;
  }
  foundation::PlistArray folders;
  for (const auto& folder : file.folders) folders.push_back(foundation::PlistValue::String(folder));
  auto entry = foundation::PlistValue::Dictionary();
  entry.set("name", foundation::PlistValue::String(file.name));
  entry.set("size", foundation::PlistValue::Integer(static_cast<int64_t>(file.size)));
  entry.set("indexed", foundation::PlistValue::Boolean(file.indexed));
  entry.set("hidden", foundation::PlistValue::Boolean(file.hidden));
  entry.set("folders", foundation::PlistValue::Array(std::move(folders)));
  registry.asArray()->push_back(std::move(entry));
  defaults.setObject(kAutoCreateKey, std::move(registry));
  defaults.synchronize();
}

std::vector<TmpDiskFile> TmpDiskManager::knownVolumesWithNames(const std::set<std::string>& names) const {
  std::vector<TmpDiskFile> known;
  const auto registry = Defaults().objectForKey(kAutoCreateKey);
  if (!registry || !registry->asArray()) return known;
  for (const auto& entry : *registry->asArray()) {
    auto file = FileOfEntry(entry);
    // An empty set of names selects every readable entry.
    if (file && (names.empty() || names.count(file->name) != 0)) known.push_back(std::move(*file));
  }
  return known;
}

void TmpDiskManager::autoCreateVolumesWithNames(const std::set<std::string>& names) {
  for (const auto& file : knownVolumesWithNames(names)) {
    // Passes false for autoCreate because the entry comes from the registry already. Volumes whose
    // path exists are left alone.
    if (!exists(file)) createTmpDiskWithName(file.name, file.size, false, file.indexed, file.hidden, file.folders, {});
  }
}

void TmpDiskManager::ejectVolumesWithNames(const std::set<std::string>& names, bool recreate) {
  for (const auto& file : knownVolumesWithNames(names)) {
    const std::string path = pathForName(file.name);
    // A volume that is not mounted, or cannot be unmounted, is skipped and not recreated either.
    if (!m_Mounts.isMountPoint(path) || !unmount(path)) continue;
    std::error_code ignored;
    // The folder has to go before a recreation, since createTmpDiskWithName refuses a path that
    // exists. This call removes no folder with content.
    std::filesystem::remove(path, ignored);  // the empty mount folder only
    if (recreate) createTmpDiskWithName(file.name, file.size, false, file.indexed, file.hidden, file.folders, {});
  }
}

bool TmpDiskManager::openVolumeWithName(const std::string& name) const {
  return OpenFile(QString::fromStdString(pathForName(name)));
}

bool TmpDiskManager::adjust(const std::string& device, const std::string& path) {
  return SudoShell(ramdisk::BindMountCommand(device, path));
}

bool TmpDiskManager::unmount(const std::string& path) {
  // The direct unmount is tried first. The runner is used only if that fails and the path is still
  // a mount point, so a volume that has gone meanwhile causes no privileged command but gives
  // false.
  return m_Mounts.unmount(path) || (m_Mounts.isMountPoint(path) && m_Runner(ramdisk::UnmountCommand(path)));
}

bool TmpDiskManager::SudoShell(const std::vector<std::string>& argv) { return m_Runner(argv); }
