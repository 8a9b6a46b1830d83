/*
 * Keeps the lists of disks and volumes in step with device events. LoadManager connects the
 * source's events to the methods here: an appearance becomes a model that is listed and announced,
 * a disappearance takes it out again, and mount events rewrite the path and free size of models
 * already listed. One mutex guards the lists, the system volume and the delegate, and it is
 * released before the delegate or an update handler is called, so both may call back into the
 * manager. Lookups hand out shared pointers, which stay valid after the model has left the lists.
 */
#include "NSDiskManager.h"

#include "ProcessWide.h"

#include <QStringList>

#include "AvailableBytes.h"
#include "UdevDeviceSource.h"

namespace {

// Helper partitions and containers the user has no reason to scan.
const QStringList& ExcludedMediaNames() {
  static const QStringList names = {
      QStringLiteral("EFI System Partition"), QStringLiteral("Recovery HD"), QStringLiteral("Recovery"),
      QStringLiteral("VM"),                   QStringLiteral("Preboot"),     QStringLiteral("Hardware"),
      QStringLiteral("xART"),                 QStringLiteral("iSCPreboot"),  QStringLiteral("iBootSystemContainer"),
      QStringLiteral("Container"),            QStringLiteral("RecoveryOSContainer"), QStringLiteral("Update")};
  return names;
}

// "/mnt/usb//" becomes "/mnt/usb"; the size test keeps a lone "/" from shrinking to the empty text
// that means not mounted.
QString WithoutTrailingSlashes(QString path) {
  while (path.size() > 1 && path.endsWith(QLatin1Char('/'))) path.chop(1);
  return path;
}

// True when the mount point is the path or one of its parent folders.
bool MountPointHolds(const QString& mountPoint, const QString& path) {
  // Root needs its own case: adding a slash to it below would look for paths that start with "//".
  if (mountPoint == QLatin1String("/")) return path.startsWith(QLatin1Char('/'));
  // The added slash keeps the match to whole components: "/mnt/usb" holds "/mnt/usb/a" but not
  // "/mnt/usb2".
  return path == mountPoint || path.startsWith(mountPoint + QLatin1Char('/'));
}

void NotifyUpdated(const NSDiskModelPtr& model) {
  if (auto handler = model->handlerUpdateInfo()) handler();
}

}  // namespace

NSDiskManager& NSDiskManager::shareInstance() {
  static ProcessWide<NSDiskManager> shared;
  return shared.Get(
      [] { return std::make_unique<NSDiskManager>(std::make_unique<diskarbitration::UdevDeviceSource>()); });
}

NSDiskManager::NSDiskManager(std::unique_ptr<diskarbitration::DeviceSource> source,
                             std::shared_ptr<const NSDiskReadProbe> probe)
    : m_Source(std::move(source)), m_Probe(std::move(probe)) {}

bool NSDiskManager::LoadManager() {
  if (!m_Source) return false;
  diskarbitration::DeviceSourceHandlers handlers;
  handlers.appeared = [this](const diskarbitration::DiskAppearance& appearance) { DiskAppeared(appearance); };
  handlers.disappeared = [this](const std::string& bsdName) {
    if (!bsdName.empty()) RemoveDiskModel(QString::fromStdString(bsdName));
  };
  handlers.mounted = [this](const std::string& bsdName, const std::string& mountPoint) {
    VolumeMountNotification(QString::fromStdString(bsdName), QString::fromStdString(mountPoint));
  };
  handlers.unmounted = [this](const std::string& mountPoint) {
    VolumeUnmountNotification(QString::fromStdString(mountPoint));
  };
  return m_Source->Start(std::move(handlers));
}

void NSDiskManager::Reprobe() {
  if (m_Source) m_Source->Reprobe();
}

void NSDiskManager::DiskAppeared(const diskarbitration::DiskAppearance& appearance) {
  // An appearance without a BSD name is dropped, because removal and mount events find their
  // models by that name.
  auto bsdName = diskarbitration::DAText(appearance.description, diskarbitration::kDAMediaBSDName);
  if (!bsdName || bsdName->empty()) return;
  QString whole = QString::fromStdString(appearance.wholeBSDName);
  NSDiskModelPtr model = NSDiskModel::Create(appearance.description, whole, m_Probe, appearance.deviceAnswered);
  // Partition sdb1 gets "sdb" here, while sdb itself keeps an empty whole-disk name. This is done
  // before the model is listed, so the delegate already sees it.
  if (!whole.isEmpty() && whole != QString::fromStdString(*bsdName)) model->setWholeBSDName(whole);
  AddDiskModel(model);
}

void NSDiskManager::AddDiskModel(const NSDiskModelPtr& model) {
  if (!model) return;
  NSDiskManagerDelegate* delegate = nullptr;
  bool logical = false;
  {
    std::lock_guard lock(m_Mutex);
    m_AllDiskList.append(model);
    // An excluded model stays in the full list, where path lookups and searches still find it, but
    // it enters neither of the other two lists and is not announced as added.
    if (ExcludedMediaNames().contains(model->DAMediaName())) return;
    // The volume kind alone decides the list: a model whose description has no kind is physical,
    // one with a kind is logical, mounted or not.
    logical = !model->DAVolumeKind().isNull();
    if (logical) {
      m_LogicalDiskList.append(model);
      if (model->DAVolumePath() == QLatin1String("/")) m_SysDiskModel = model;
    } else {
      m_PhysicalDiskList.append(model);
    }
    // Copied under the lock and called after it: the mutex is not recursive, so a delegate that
    // asked for a list from inside its callback would otherwise deadlock. The manager does not own
    // the delegate.
    delegate = m_Delegate;
  }
  if (!delegate) return;
  if (logical) {
    delegate->AddLogicalDisk(model);
  } else {
    delegate->AddPhysicalDisk(model);
  }
}

void NSDiskManager::RemoveDiskModel(const QString& bsdName) {
  NSDiskModelPtr removed;
  NSDiskManagerDelegate* delegate = nullptr;
  {
    std::lock_guard lock(m_Mutex);
    for (const auto& model : m_AllDiskList) {
      if (model->DAMediaBSDName() == bsdName) {
        // Only the first match is taken. This reference keeps the model alive for RemoveDisk once
        // the lists have let go of it.
        removed = model;
        break;
      }
    }
    if (!removed) return;
    m_AllDiskList.removeOne(removed);
    m_PhysicalDiskList.removeOne(removed);
    m_LogicalDiskList.removeOne(removed);
    delegate = m_Delegate;
  }
  if (delegate) delegate->RemoveDisk(removed);
}

void NSDiskManager::VolumeMountNotification(const QString& bsdName, const QString& mountPoint) {
  if (bsdName.isEmpty() || mountPoint.isEmpty()) return;
  // The free size is asked for once and before any lock is taken, so a slow file system does not
  // hold up readers of the lists.
  std::optional<quint64> freeSize = AvailableBytesAt(mountPoint);
  // ModelsWhere returns a copy of the matches with the lock released, so the handlers run
  // unlocked. Path and size are both set before each handler is called.
  for (const auto& model : ModelsWhere([&](const NSDiskModel& m) { return m.DAMediaBSDName() == bsdName; })) {
    model->setDAVolumePath(mountPoint);
    model->setMediaFreeSize(freeSize);
    NotifyUpdated(model);
  }
}

void NSDiskManager::VolumeUnmountNotification(const QString& mountPoint) {
  if (mountPoint.isEmpty()) return;
  for (const auto& model : ModelsWhere([&](const NSDiskModel& m) { return m.DAVolumePath() == mountPoint; })) {
    model->setDAVolumePath(QString());
    model->setMediaFreeSize(std::nullopt);
    NotifyUpdated(model);
  }
}

NSDiskModelPtr NSDiskManager::PathGetDiskModel(const QString& path) const {
  // The manager's lock is held while DAVolumePath takes the model's own lock. Code that holds a
  // model's lock must therefore not call the manager, or the two orders could deadlock.
  std::lock_guard lock(m_Mutex);
  NSDiskModelPtr best;
  qsizetype bestLength = -1;
  for (const auto& model : m_AllDiskList) {
    QString mountPoint = WithoutTrailingSlashes(model->DAVolumePath());
    // Unmounted models are skipped, and a tie keeps the model listed first. For "/mnt/usb/a", a
    // volume at "/mnt/usb" (length 8) beats one at "/" (length 1).
    if (mountPoint.isEmpty() || mountPoint.size() <= bestLength) continue;
    if (MountPointHolds(mountPoint, path)) {
      best = model;
      bestLength = mountPoint.size();
    }
  }
  // Still null when no volume mounted at "/" was ever listed.
  return best ? best : m_SysDiskModel;
}

NSDiskModelPtr NSDiskManager::SearchDisk(const QString& name, const QString& volumeKind, quint64 mediaSize) const {
  const QList<NSDiskModelPtr> matches = SearchDisks(name, volumeKind, mediaSize);
  return matches.isEmpty() ? nullptr : matches.front();
}

QList<NSDiskModelPtr> NSDiskManager::SearchDisks(const QString& name, const QString& volumeKind,
                                                 quint64 mediaSize) const {
  return ModelsWhere([&](const NSDiskModel& model) {
    if (model.Name() != name) return false;
    if (!volumeKind.isEmpty() && volumeKind != model.DAVolumeKind()) return false;
    const auto size = model.DAMediaSize();
    // A model of unknown size matches nothing, not even a mediaSize of 0.
    return size && static_cast<quint64>(*size) == mediaSize;
  });
}

QList<NSDiskModelPtr> NSDiskManager::ModelsWhere(const std::function<bool(const NSDiskModel&)>& test) const {
  std::lock_guard lock(m_Mutex);
  QList<NSDiskModelPtr> matches;
  for (const auto& model : m_AllDiskList) {
    // The test runs under the manager's lock, so it may read the model but must not call the
    // manager.
    if (test(*model)) matches.append(model);
  }
  return matches;
}

QList<NSDiskModelPtr> NSDiskManager::AllDiskList() const {
  std::lock_guard lock(m_Mutex);
  return m_AllDiskList;
}

QList<NSDiskModelPtr> NSDiskManager::PhysicalDiskList() const {
  std::lock_guard lock(m_Mutex);
  return m_PhysicalDiskList;
}

QList<NSDiskModelPtr> NSDiskManager::LogicalDiskList() const {
  std::lock_guard lock(m_Mutex);
  return m_LogicalDiskList;
}

NSDiskModelPtr NSDiskManager::SysDiskModel() const {
  std::lock_guard lock(m_Mutex);
  return m_SysDiskModel;
}

NSDiskManagerDelegate* NSDiskManager::delegate() const {
  std::lock_guard lock(m_Mutex);
  return m_Delegate;
}

void NSDiskManager::setDelegate(NSDiskManagerDelegate* delegate) {
  std::lock_guard lock(m_Mutex);
  m_Delegate = delegate;
}
