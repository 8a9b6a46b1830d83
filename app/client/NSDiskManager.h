#pragma once

#include <QList>
#include <QString>
#include <memory>
#include <mutex>

#include "DeviceSource.h"
#include "NSDiskModel.h"

// The disk page: told about every model added to or removed from the lists (GUI thread).
class NSDiskManagerDelegate {
 public:
  virtual ~NSDiskManagerDelegate() = default;
  virtual void AddLogicalDisk(const NSDiskModelPtr& model) = 0;
  virtual void AddPhysicalDisk(const NSDiskModelPtr& model) = 0;
  virtual void RemoveDisk(const NSDiskModelPtr& model) = 0;
};

// The live lists of the machine's disks and volumes. Lists change on the GUI thread only; every
// reader takes the lock, so a lookup from another thread never sees a list half changed.
class NSDiskManager {
 public:
  // The process-wide manager, listening to udev once LoadManager is called.
  static NSDiskManager& shareInstance();

  NSDiskManager(std::unique_ptr<diskarbitration::DeviceSource> source,
                std::shared_ptr<const NSDiskReadProbe> probe = NSRawDeviceReadProbe::Default());
  NSDiskManager(const NSDiskManager&) = delete;
  NSDiskManager& operator=(const NSDiskManager&) = delete;

  // Starts listening; call once, on the GUI thread. False when the source cannot listen (devices
  // present at start are still listed when it could enumerate them).
  bool LoadManager();
  // Probes again the devices that did not answer; each that answers now is listed anew.
  void Reprobe();

  void AddDiskModel(const NSDiskModelPtr& model);
  void RemoveDiskModel(const QString& bsdName);
  void VolumeMountNotification(const QString& bsdName, const QString& mountPoint);
  void VolumeUnmountNotification(const QString& mountPoint);

  // The volume whose mount point holds the path (whole components, the deepest mount point wins);
  // the system volume when none does.
  NSDiskModelPtr PathGetDiskModel(const QString& path) const;
  // The first model with this name, kind (any when empty) and size; safe from any thread.
  NSDiskModelPtr SearchDisk(const QString& name, const QString& volumeKind, quint64 mediaSize) const;
  // Every such model, in list order (two sticks of one label and size are both there).
  QList<NSDiskModelPtr> SearchDisks(const QString& name, const QString& volumeKind, quint64 mediaSize) const;

  QList<NSDiskModelPtr> AllDiskList() const;
  QList<NSDiskModelPtr> PhysicalDiskList() const;
  QList<NSDiskModelPtr> LogicalDiskList() const;
  NSDiskModelPtr SysDiskModel() const;
  NSDiskManagerDelegate* delegate() const;
  void setDelegate(NSDiskManagerDelegate* delegate);

 private:
  void DiskAppeared(const diskarbitration::DiskAppearance& appearance);
  QList<NSDiskModelPtr> ModelsWhere(const std::function<bool(const NSDiskModel&)>& test) const;

  std::unique_ptr<diskarbitration::DeviceSource> m_Source;
  std::shared_ptr<const NSDiskReadProbe> m_Probe;

  mutable std::mutex m_Mutex;  // guards the lists, the system volume and the delegate
  QList<NSDiskModelPtr> m_AllDiskList;
  QList<NSDiskModelPtr> m_PhysicalDiskList;
  QList<NSDiskModelPtr> m_LogicalDiskList;
  NSDiskModelPtr m_SysDiskModel;
  NSDiskManagerDelegate* m_Delegate = nullptr;
};
