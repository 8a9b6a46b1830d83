/*
 * Decides whether a save may go into a chosen folder and turns that decision into a question and
 * its answer. CheckRecoveryTarget compares the folder with the scanned device, then tests rights,
 * volume and free space, and returns at the first obstacle. CheckRecordTarget runs the same check
 * on the file's parent folder and adds a test of the file's name. QuestionOf gives the verdict a
 * text key and says whether the user may go on; ButtonKeysOf and AnswerOf both depend on that flag
 * and must agree on the button order.
 */
#include "RecoveryTargetCheck.h"

#include "AvailableBytes.h"
#include "FolderDevice.h"
#include "ReadDevices.h"
#include "UserFileRights.h"

#include <QDir>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

constexpr const char* kRootHome = "/private/var/root";

// The folder with its links resolved, as far as it exists.
QString Resolved(const QString& path) {
  QFileInfo info(path);
  QString canonical = info.canonicalFilePath();
  return canonical.isEmpty() ? QDir::cleanPath(path) : canonical;
}

// The folder itself when it exists, else its nearest parent that does.
std::optional<QString> NearestExistingFolder(const QString& folder) {
  // With only "/mnt" there, "/mnt/a/b" climbs to "/mnt/a" and then to "/mnt". A path that is its
  // own parent ends the climb, or the loop would not finish.
  QString existing = QDir::cleanPath(folder);
  while (!existing.isEmpty() && !QFileInfo(existing).isDir()) {
    const QString parent = QFileInfo(existing).path();
    if (parent == existing) return std::nullopt;
    existing = parent;
  }
  if (existing.isEmpty()) return std::nullopt;
  return existing;
}

// `path` must come in resolved already, since only the mount point is resolved here. The added "/"
// keeps "/mnt/ab" from counting as inside "/mnt/a".
bool IsInside(const QString& path, QString mountPoint) {
  if (mountPoint.isEmpty()) return false;
  mountPoint = Resolved(mountPoint);
  if (mountPoint == "/") return true;
  return path == mountPoint || path.startsWith(mountPoint + "/");
}

}  // namespace

QString RewriteRootHomePath(const QString& path, const QString& homePath) {
  const QString root = kRootHome;
  // With the home "/home/u", "/private/var/root/Docs" becomes "/home/u/Docs"; root's home itself,
  // with nothing after it, stays as it is.
  if (path.size() > root.size() && path.startsWith(root)) return homePath + path.mid(root.size());
  return path;
}

bool IsOnScannedDevice(const QString& folder, const NSDiskModelPtr& targetVolume, const NSDiskModelPtr& scanned) {
  if (!scanned) return false;
  const QString resolved = Resolved(folder);
  // A mounted scanned volume that is not the root file system: any folder below its mount point.
  const QString scannedMount = scanned->DAVolumePath();
  // A root mount is left out because every absolute path lies inside "/"; such a volume is judged
  // by the device names below.
  if (!scannedMount.isEmpty() && Resolved(scannedMount) != "/" && IsInside(resolved, scannedMount)) return true;
  if (!targetVolume) return false;
  const QString scannedName = scanned->DAMediaBSDName();
  const QString targetName = targetVolume->DAMediaBSDName();
  // Two missing names would compare equal and pass for the same device.
  if (scannedName.isEmpty() || targetName.isEmpty()) return false;
  if (targetName == scannedName) return true;
  // The scanned device is the whole disk that holds the target volume, or the other way round.
  return targetVolume->WholeBSDName() == scannedName || scanned->WholeBSDName() == targetName;
}

std::optional<quint64> FolderFreeBytes(const QString& folder) {
  const std::optional<QString> existing = NearestExistingFolder(folder);
  return existing ? AvailableBytesAt(*existing) : std::nullopt;
}

FolderWriting FolderWritable(const QString& folder) {
  // Root acting for a user writes the user's choice with the user's rights, so those decide here
  // too; AT_EACCESS has the kernel ask the thread's file-system ids rather than the real ones.
  const foundation::WritingAs user(foundation::DesktopFileUser());
  // Without the user's rights the test would answer for someone else, so failing to take them
  // counts as a refusal.
  if (!user.ok()) return FolderWriting::notPermitted;
  const std::optional<QString> existing = NearestExistingFolder(folder);
  if (!existing) return FolderWriting::readOnly;
  // Making an entry in a folder takes both write and search permission on it.
  if (::faccessat(AT_FDCWD, existing->toLocal8Bit().constData(), W_OK | X_OK, AT_EACCESS) == 0)
    return FolderWriting::writable;
  // The kernel tells a read-only file system before it looks at the folder's rights.
  return errno == EACCES || errno == EPERM ? FolderWriting::notPermitted : FolderWriting::readOnly;
}

RecoveryTargetVerdict CheckRecoveryTarget(const QString& folder, const NSDiskModelPtr& scanned, uint64_t selectedBytes,
                                          const PathDiskLookup& pathGetDiskModel, const FreeBytesLookup& freeBytesAt,
                                          const WritableTest& writable) {
  // No lookup function is treated like a folder whose volume is not found.
  NSDiskModelPtr volume = pathGetDiskModel ? pathGetDiskModel(folder) : nullptr;
  const std::string path = folder.toStdString();
  const bool unknown = foundation::DeviceOfFolder(path).place == foundation::FolderPlace::Unknown;
  // This comes first, so a folder on the scanned device is reported as such even when it is also
  // read-only or full.
  if (IsOnScannedDevice(folder, volume, scanned) || (!unknown && foundation::MayLandOnReadDevice(path)))
    return RecoveryTargetVerdict::ScannedVolume;
  // An empty test counts as writable. The default argument passes FolderWritable, so the test is
  // skipped only when a caller asks for that.
  switch (writable ? writable(folder) : FolderWriting::writable) {
    case FolderWriting::writable:
      break;
    case FolderWriting::readOnly:
      return RecoveryTargetVerdict::ReadOnly;
    case FolderWriting::notPermitted:
      return RecoveryTargetVerdict::NotPermitted;
  }
  // With nothing scanned there is no device to protect, and an untold one raises no question.
  if (unknown && scanned) return RecoveryTargetVerdict::UnknownDevice;
  // Must stay ahead of the kind and free-space steps, which dereference the volume.
  if (!volume) return RecoveryTargetVerdict::NoVolume;
  if (volume->DAVolumeKind().toUpper() == "NTFS") return RecoveryTargetVerdict::Ntfs;
  std::optional<quint64> free = freeBytesAt ? freeBytesAt(folder) : std::nullopt;
  if (!free) free = volume->MediaFreeSize();
  // The comparison is strict: 99 bytes fit into 100 free, 100 do not. Free space that neither
  // source can tell ends as NoSpace too.
  if (free && selectedBytes < *free) return RecoveryTargetVerdict::Start;
  return RecoveryTargetVerdict::NoSpace;
}

bool FileReplaceable(const QString& file) {
  const foundation::WritingAs user(foundation::DesktopFileUser());
  if (!user.ok()) return false;
  const QByteArray path = QDir::cleanPath(file).toLocal8Bit();
  struct stat there {};
  // lstat looks at a link itself, so a dangling one counts as a file there. Only a missing name is
  // free to use; an error such as a refused search means no.
  if (::lstat(path.constData(), &there) != 0) return errno == ENOENT;
  if (S_ISDIR(there.st_mode)) return false;
  struct stat folder {};
  if (::stat(QFileInfo(QString::fromLocal8Bit(path)).path().toLocal8Bit().constData(), &folder) != 0) return false;
  // The ids the kernel checks with: the user's while writing as the user, else the process's own.
  const uid_t writer = static_cast<uid_t>(::setfsuid(static_cast<uid_t>(-1)));
  // In a sticky folder owned by root, a file of user 1000 can be replaced by 1000 or by root, but
  // not by 1001. Write permission on the folder is not looked at here; CheckRecordTarget gets that
  // from the folder check.
  return (folder.st_mode & S_ISVTX) == 0 || writer == 0 || there.st_uid == writer || folder.st_uid == writer;
}

RecoveryTargetVerdict CheckRecordTarget(const QString& file, const NSDiskModelPtr& scanned, uint64_t recordBytes,
                                        const PathDiskLookup& pathGetDiskModel, const FreeBytesLookup& freeBytesAt,
                                        const ReplaceableTest& replaceable) {
  const RecoveryTargetVerdict verdict =
      CheckRecoveryTarget(QFileInfo(file).absolutePath(), scanned, recordBytes, pathGetDiskModel, freeBytesAt);
  // A place refused outright is said so first; the name there matters only where one may write.
  const std::optional<RecoveryTargetQuestion> question = QuestionOf(verdict, SaveKind::scanRecord);
  const bool refused = question && !question->mayContinue;
  // A ReadOnly verdict stands whatever the name, while NoSpace, which the user could pass, gives
  // way to NotReplaceable.
  if (!refused && replaceable && !replaceable(file)) return RecoveryTargetVerdict::NotReplaceable;
  return verdict;
}

// Empty means no question, and the save may start. A new verdict needs its case here, or it would
// fall through to that same empty result.
std::optional<RecoveryTargetQuestion> QuestionOf(RecoveryTargetVerdict verdict, SaveKind kind) {
  const bool record = kind == SaveKind::scanRecord;
  switch (verdict) {
    case RecoveryTargetVerdict::Start:
      return std::nullopt;
    case RecoveryTargetVerdict::NoVolume:
      return RecoveryTargetQuestion{record ? "RecordToUnknownVolume" : "请检查恢复路径，是否支持文件恢复？", true};
    case RecoveryTargetVerdict::ScannedVolume:
      return RecoveryTargetQuestion{record ? "RecordToScannedDisk" : "RecoverToScannedDisk", false};
    case RecoveryTargetVerdict::ReadOnly:
      return RecoveryTargetQuestion{record ? "RecordTargetReadOnly" : "RecoverTargetReadOnly", false};
    case RecoveryTargetVerdict::NotPermitted:
      return RecoveryTargetQuestion{record ? "RecordTargetNotPermitted" : "RecoverTargetNotPermitted", false};
    case RecoveryTargetVerdict::UnknownDevice:
      return RecoveryTargetQuestion{record ? "RecordToUnknownDisk" : "RecoverToUnknownDisk", true};
    case RecoveryTargetVerdict::Ntfs:
      return RecoveryTargetQuestion{record ? "RecordNtfsNotWrite" : "NtfsNotWrite", false};
    case RecoveryTargetVerdict::NoSpace:
      return RecoveryTargetQuestion{record ? "RecordNoSpace" : "恢复的磁盘空间不足，请选择足够空间进行恢复", true};
    case RecoveryTargetVerdict::NotReplaceable:
      // One key serves both kinds, as only CheckRecordTarget gives this verdict.
      return RecoveryTargetQuestion{"RecordNotReplaceable", false};
  }
  return std::nullopt;
}

std::vector<const char*> ButtonKeysOf(const RecoveryTargetQuestion& question) {
  // The order is a contract with AnswerOf, which reads place 0 as choosing again and place 1 as
  // going on.
  if (question.mayContinue) return {"ReSelectBt", "ContinueBt"};
  return {"ReSelectBt"};
}

TargetAnswer AnswerOf(const RecoveryTargetQuestion& question, int button) {
  if (question.mayContinue && button == 1) return TargetAnswer::start;
  // A window closed with -1 gives chooseAgain after a refusal but none after a question that may
  // continue. Button 1 on a refusal also brings the chooser, never a start.
  if (!question.mayContinue || button == 0) return TargetAnswer::chooseAgain;
  return TargetAnswer::none;
}
