/*
 * Builds a disk model from a device description and answers questions about it. Create fills in
 * everything before it hands out the pointer, so the description, BSD name and read state can
 * later be read without a lock. Mount path, free size, whole-disk name and update handler may
 * change afterwards and go through the mutex. Names, sizes, block size and scan tests are worked
 * out on each call from values that Text and Number look up by key.
 */
#include "NSDiskModel.h"

#include <QStringList>
#include <variant>

#include "AvailableBytes.h"
#include "NSStringMyExtensions.h"

namespace {

// The default device block size of the settings.
constexpr int64_t kDefaultBlockSize = 512;
// Deep scans of HFS and unformatted devices read in windows of up to 8 MiB.
constexpr int64_t kHFSScanWindow = 8388608;

QVariantMap ToVariantMap(const diskarbitration::DADescription& description) {
  QVariantMap map;
  for (const auto& [key, value] : description) {
    QVariant converted = std::visit(
        [](const auto& v) -> QVariant {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, std::string>) return QString::fromStdString(v);
          // Number accepts only this integer type and bool, so an integer stored as another type
          // would read as missing.
          if constexpr (std::is_same_v<T, int64_t>) return QVariant::fromValue<qlonglong>(v);
          if constexpr (std::is_same_v<T, bool>) return QVariant(v);
        },
        value);
    map.insert(QString::fromStdString(key), converted);
  }
  return map;
}

}  // namespace

NSDiskModelPtr NSDiskModel::Create(const diskarbitration::DADescription& description, const QString& wholeBSDName,
                                   const std::shared_ptr<const NSDiskReadProbe>& probe, bool deviceAnswered) {
  // The constructor is private, which rules out std::make_shared here.
  NSDiskModelPtr model(new NSDiskModel());
  model->m_Description = ToVariantMap(description);
  // Taking the path out of the map leaves one copy of it, the guarded one that mount events
  // change. A missing path gives an empty text, meaning not mounted.
  model->m_VolumePath = model->m_Description.take(QString::fromLatin1(diskarbitration::kDAVolumePath)).toString();
  model->m_BSDName = model->Text(diskarbitration::kDAMediaBSDName);

  // An APFS volume is scanned through its container: the whole disk the hierarchy names.
  QString kind = model->DAVolumeKind();
  if ((kind == QLatin1String("apfs") || kind == QLatin1String("APFS")) && !wholeBSDName.isEmpty())
    model->m_BSDName = wholeBSDName;

  if (!model->m_VolumePath.isEmpty()) model->m_FreeSize = AvailableBytesAt(model->m_VolumePath);

  RawDeviceOpen opened = RawDeviceOpen::Failed;
  // Tests the name settled above, so for an APFS volume it is the container that is opened.
  // Without a probe the result stays Failed.
  if (probe) opened = deviceAnswered ? probe->OpenRawDevice(model->m_BSDName) : probe->MayOpenRawDevice(model->m_BSDName);
  model->m_NeedsRights = opened == RawDeviceOpen::NeedsRights;
  // A successful open makes any file system readable. When it fails, an ntfs volume ends as
  // OtherFileSystem, while a disk without a kind counts as HFS and ends as Unreadable, or
  // NeedsKext if the probe reports protection.
  if (opened == RawDeviceOpen::Opened) {
    model->m_ReadState = DiskReadStateReadable;
  } else if (model->isHFS() || model->isAPFS()) {
    model->m_ReadState = probe && probe->isSIP_Enabled() ? DiskReadStateNeedsKext : DiskReadStateUnreadable;
  } else {
    model->m_ReadState = DiskReadStateOtherFileSystem;
  }
  return model;
}

QString NSDiskModel::Text(const char* key) const {
  auto found = m_Description.constFind(QString::fromLatin1(key));
  // A value of another type is treated like a missing key: both give a null text.
  if (found == m_Description.constEnd() || found->typeId() != QMetaType::QString) return {};
  return found->toString();
}

std::optional<int64_t> NSDiskModel::Number(const char* key) const {
  auto found = m_Description.constFind(QString::fromLatin1(key));
  if (found == m_Description.constEnd()) return std::nullopt;
  // Lets yes/no keys be read as 1 or 0, while an absent key stays distinct from 0 as nullopt.
  if (found->typeId() == QMetaType::Bool) return found->toBool() ? 1 : 0;
  if (found->typeId() != QMetaType::LongLong) return std::nullopt;
  return found->toLongLong();
}

QString NSDiskModel::KindLower() const { return DAVolumeKind().toLower(); }

QString NSDiskModel::Name() const {
  QString volumeName = DAVolumeName();
  if (!volumeName.isEmpty()) return volumeName;
  QString mediaName = DAMediaName();
  if (!mediaName.isEmpty()) return mediaName;
  return m_BSDName;
}

// The two-argument arg fills both places in one pass, so a volume name that itself contains "%2"
// is left as it is.
QString NSDiskModel::NameWithDevice() const { return QStringLiteral("%1 (%2)").arg(Name(), DAMediaBSDName()); }

QString NSDiskModel::GetRootDir() const { return Name() + QLatin1Char('/'); }

QString NSDiskModel::GetAllSize() const {
  // An unknown size is shown as 0 bytes, whereas GetFreeSize shows nothing when the free size is
  // unknown.
  return QString::fromStdString(MyExtensions::byte(static_cast<uint64_t>(DAMediaSize().value_or(0))));
}

QString NSDiskModel::GetFreeSize() const {
  auto free = MediaFreeSize();
  return free ? QString::fromStdString(MyExtensions::byte(*free)) : QString();
}

int64_t NSDiskModel::BlockSize() const {
  int64_t value = DAMediaBlockSize().value_or(kDefaultBlockSize);
  // A device that reports no sensible block size is read in 512-byte blocks.
  if (value <= 0) value = kDefaultBlockSize;
  if (isHFS() && value < kHFSScanWindow) {
    // Rounds the window down to whole device blocks: 512 gives 16384 blocks and 4096 gives 2048,
    // both exactly 8388608 bytes. A 6 MiB block fits only once and is returned unchanged.
    int64_t multiple = kHFSScanWindow / value;
    return multiple >= 2 ? value * multiple : value;
  }
  return value;
}

// A model without a kind passes both tests: whole disks and bare partitions are read like HFS/APFS.
bool NSDiskModel::isHFS() const {
  QString kind = KindLower();
  return kind.isEmpty() || kind == QLatin1String("hfs+") || kind == QLatin1String("hfsx") ||
         kind == QLatin1String("hfs");
}

bool NSDiskModel::isAPFS() const {
  QString kind = KindLower();
  return kind.isEmpty() || kind == QLatin1String("apfs");
}

bool NSDiskModel::isDeleteScan() const {
  static const QStringList kinds = {QStringLiteral("ntfs"), QStringLiteral("exfat"), QStringLiteral("fat32"),
                                    QStringLiteral("msdos")};
  QString kind = KindLower();
  // A model without a kind is refused here, the opposite of isHFS and isAPFS.
  return !kind.isEmpty() && kinds.contains(kind);
}

bool NSDiskModel::isFormattedScan() const { return isDeleteScan(); }

bool NSDiskModel::isDeepScan() const { return true; }

std::function<void()> NSDiskModel::handlerUpdateInfo() const {
  std::lock_guard lock(m_Mutex);
  // Returns a copy, so the caller runs the handler without this lock and the handler may use the
  // model's locked accessors.
  return m_HandlerUpdateInfo;
}

void NSDiskModel::setHandlerUpdateInfo(std::function<void()> handler) {
  std::lock_guard lock(m_Mutex);
  m_HandlerUpdateInfo = std::move(handler);
}

QString NSDiskModel::DAVolumePath() const {
  std::lock_guard lock(m_Mutex);
  return m_VolumePath;
}

void NSDiskModel::setDAVolumePath(const QString& path) {
  std::lock_guard lock(m_Mutex);
  m_VolumePath = path;
}

std::optional<quint64> NSDiskModel::MediaFreeSize() const {
  std::lock_guard lock(m_Mutex);
  return m_FreeSize;
}

void NSDiskModel::setMediaFreeSize(std::optional<quint64> bytes) {
  std::lock_guard lock(m_Mutex);
  m_FreeSize = bytes;
}

QString NSDiskModel::WholeBSDName() const {
  std::lock_guard lock(m_Mutex);
  return m_WholeBSDName;
}

void NSDiskModel::setWholeBSDName(const QString& name) {
  std::lock_guard lock(m_Mutex);
  m_WholeBSDName = name;
}
