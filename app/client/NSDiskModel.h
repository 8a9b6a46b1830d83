#pragma once

#include <QString>
#include <QVariantMap>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "DADescription.h"
#include "NSDiskReadProbe.h"

// Readability of a disk model; 2 is never assigned.
enum DiskReadState : int32_t {
  DiskReadStateUnreadable = 0,       // raw device closed, no protection: nothing to load
  DiskReadStateReadable = 1,         // raw device opened for reading
  DiskReadStateNeedsKext = 3,        // raw device closed, protected: reads need the kernel extension
  DiskReadStateOtherFileSystem = 4,  // raw device closed, any other file system
};

class NSDiskModel;
using NSDiskModelPtr = std::shared_ptr<NSDiskModel>;

// One disk, partition or volume as its description tells it, plus free size, whole-disk name and
// read state. The description never changes; the mount fields are changed by disk discovery on the
// GUI thread and may be read from any thread.
class NSDiskModel {
 public:
  // wholeBSDName is the whole disk holding the device (from the device hierarchy); an APFS volume
  // is stored under it, the name of its container. A device that did not answer its probe is not
  // opened to judge its readability.
  static NSDiskModelPtr Create(const diskarbitration::DADescription& description, const QString& wholeBSDName = {},
                               const std::shared_ptr<const NSDiskReadProbe>& probe = NSRawDeviceReadProbe::Default(),
                               bool deviceAnswered = true);

  QString Name() const;
  // The name with the device it is on, "LABEL (sdb1)": tells apart disks that share a name.
  QString NameWithDevice() const;
  // The root of the folder paths the service gives the volume's found files, "LABEL/": the volume
  // itself whether it is mounted or not, so its folders are recovered below its name and never
  // below the place it happens to be mounted at.
  QString GetRootDir() const;
  QString GetAllSize() const;
  QString GetFreeSize() const;
  int64_t BlockSize() const;
  bool isHFS() const;
  bool isAPFS() const;
  bool isDeleteScan() const;
  bool isFormattedScan() const;
  bool isDeepScan() const;

  int32_t ReadState() const { return m_ReadState; }
  // True when the raw device was refused for want of rights: reading it needs administrator rights.
  bool NeedsRights() const { return m_NeedsRights; }

  // Called by disk discovery after a mount or unmount changed the model.
  std::function<void()> handlerUpdateInfo() const;
  void setHandlerUpdateInfo(std::function<void()> handler);

  QString DAAppearanceTime() const { return Text(diskarbitration::kDAAppearanceTime); }
  QString DABusName() const { return Text(diskarbitration::kDABusName); }
  QString DABusPath() const { return Text(diskarbitration::kDABusPath); }
  std::optional<int64_t> DADeviceInternal() const { return Number(diskarbitration::kDADeviceInternal); }
  QString DADeviceModel() const { return Text(diskarbitration::kDADeviceModel); }
  QString DADevicePath() const { return Text(diskarbitration::kDADevicePath); }
  QString DADeviceProtocol() const { return Text(diskarbitration::kDADeviceProtocol); }
  // A revision text here ("1.00", firmware names), not a number.
  QString DADeviceRevision() const { return Text(diskarbitration::kDADeviceRevision); }
  std::optional<int64_t> DADeviceUnit() const { return Number(diskarbitration::kDADeviceUnit); }
  QString DADeviceVendor() const { return Text(diskarbitration::kDADeviceVendor); }
  std::optional<int64_t> DAMediaBSDMajor() const { return Number(diskarbitration::kDAMediaBSDMajor); }
  std::optional<int64_t> DAMediaBSDMinor() const { return Number(diskarbitration::kDAMediaBSDMinor); }
  QString DAMediaBSDName() const { return m_BSDName; }
  std::optional<int64_t> DAMediaBSDUnit() const { return Number(diskarbitration::kDAMediaBSDUnit); }
  std::optional<int64_t> DAMediaBlockSize() const { return Number(diskarbitration::kDAMediaBlockSize); }
  QString DAMediaContent() const { return Text(diskarbitration::kDAMediaContent); }
  std::optional<int64_t> DAMediaEjectable() const { return Number(diskarbitration::kDAMediaEjectable); }
  std::optional<int64_t> DAMediaEncrypted() const { return Number(diskarbitration::kDAMediaEncrypted); }
  std::optional<int64_t> DAMediaEncryptionDetail() const { return Number(diskarbitration::kDAMediaEncryptionDetail); }
  QString DAMediaKind() const { return Text(diskarbitration::kDAMediaKind); }
  std::optional<int64_t> DAMediaLeaf() const { return Number(diskarbitration::kDAMediaLeaf); }
  QString DAMediaName() const { return Text(diskarbitration::kDAMediaName); }
  QString DAMediaPath() const { return Text(diskarbitration::kDAMediaPath); }
  std::optional<int64_t> DAMediaRemovable() const { return Number(diskarbitration::kDAMediaRemovable); }
  std::optional<int64_t> DAMediaSize() const { return Number(diskarbitration::kDAMediaSize); }
  QString DAMediaUUID() const { return Text(diskarbitration::kDAMediaUUID); }
  std::optional<int64_t> DAMediaWhole() const { return Number(diskarbitration::kDAMediaWhole); }
  std::optional<int64_t> DAMediaWritable() const { return Number(diskarbitration::kDAMediaWritable); }
  QString DAVolumeKind() const { return Text(diskarbitration::kDAVolumeKind); }
  std::optional<int64_t> DAVolumeMountable() const { return Number(diskarbitration::kDAVolumeMountable); }
  QString DAVolumeName() const { return Text(diskarbitration::kDAVolumeName); }
  std::optional<int64_t> DAVolumeNetwork() const { return Number(diskarbitration::kDAVolumeNetwork); }
  QString DAVolumeType() const { return Text(diskarbitration::kDAVolumeType); }
  QString DAVolumeUUID() const { return Text(diskarbitration::kDAVolumeUUID); }

  // Mount point; empty when not mounted.
  QString DAVolumePath() const;
  void setDAVolumePath(const QString& path);
  std::optional<quint64> MediaFreeSize() const;
  void setMediaFreeSize(std::optional<quint64> bytes);
  // The whole disk holding this device; empty when it is itself the whole disk.
  QString WholeBSDName() const;
  void setWholeBSDName(const QString& name);

 private:
  NSDiskModel() = default;
  QString Text(const char* key) const;
  std::optional<int64_t> Number(const char* key) const;
  QString KindLower() const;

  QVariantMap m_Description;  // every key as delivered, except the volume path
  QString m_BSDName;
  int32_t m_ReadState = DiskReadStateUnreadable;
  bool m_NeedsRights = false;

  mutable std::mutex m_Mutex;  // guards the fields below
  QString m_VolumePath;
  std::optional<quint64> m_FreeSize;
  QString m_WholeBSDName;
  std::function<void()> m_HandlerUpdateInfo;
};
