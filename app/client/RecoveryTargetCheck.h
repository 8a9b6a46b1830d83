#pragma once
// The checks on a chosen recovery folder before anything is written: the volume it lies on must
// not be the volume being scanned (writing there would overwrite the deleted data the user wants
// back), the folder must be writable, its volume must be known, must not be NTFS, and must have
// more free space than what is recovered. The recovery of the selected files and a preview's
// recover button both ask it, and tell its verdict in the same words.

#include "NSDiskModel.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

enum class RecoveryTargetVerdict {
  Start,          // recover
  NoVolume,       // no volume known for the folder: ask, the user may go on
  ScannedVolume,  // the folder lies on the scanned volume or disk: choose again
  ReadOnly,       // nothing can be written into the folder: choose again
  UnknownDevice,  // which disk holds the folder cannot be told (a FUSE mount of no device): ask
  Ntfs,           // NTFS volumes are not written: choose again
  NoSpace,        // free space unknown or not larger than the selection: ask, the user may go on
};

using PathDiskLookup = std::function<NSDiskModelPtr(const QString& path)>;

// A folder below "/private/var/root" (root's home) moved into the desktop user's home.
QString RewriteRootHomePath(const QString& path, const QString& homePath);

// True when the folder lies on the scanned device: inside its mount point, on the same volume,
// on a volume of the scanned whole disk, or on the disk that holds the scanned volume.
bool IsOnScannedDevice(const QString& folder, const NSDiskModelPtr& targetVolume, const NSDiskModelPtr& scanned);

// Bytes free for the user on the file system the folder lies on, or nothing when unknown.
using FreeBytesLookup = std::function<std::optional<quint64>(const QString& folder)>;

// The folder's own file system (statvfs of the folder, or of its nearest existing parent when it
// is still to be made): a tmpfs, FUSE or network folder is not the disk that holds its mount point.
std::optional<quint64> FolderFreeBytes(const QString& folder);

// True when files can be made in the folder, or in its nearest existing parent when it is still
// to be made: a read-only mount refuses even the administrator. As root acting for a user, with
// that user's rights: a folder the user may not write is refused as read-only.
using WritableTest = std::function<bool(const QString& folder)>;
bool FolderWritable(const QString& folder);

// Free space is the folder's own (freeBytesAt), or its volume's when that cannot be asked. A folder
// on a device the process reads counts as on the scanned volume.
RecoveryTargetVerdict CheckRecoveryTarget(const QString& folder, const NSDiskModelPtr& scanned, uint64_t selectedBytes,
                                          const PathDiskLookup& pathGetDiskModel,
                                          const FreeBytesLookup& freeBytesAt = FolderFreeBytes,
                                          const WritableTest& writable = FolderWritable);

// What the user is told of a verdict other than Start (under the title "提示"): the text's key,
// and whether "ContinueBt" may start the recovery anyway beside "ReSelectBt".
struct RecoveryTargetQuestion {
  const char* textKey;
  bool mayContinue;
};
std::optional<RecoveryTargetQuestion> QuestionOf(RecoveryTargetVerdict verdict);

// The keys of the question's buttons in order: "ReSelectBt" (the chooser again: the answer to a
// refusal too), then "ContinueBt" where the user may go on.
std::vector<const char*> ButtonKeysOf(const RecoveryTargetQuestion& question);

// What the user's answer to the question asks for, by the place of the button chosen among
// ButtonKeysOf's (0 the first; any other number a window closed without a choice): a refusal,
// however answered, brings the chooser again.
enum class TargetAnswer { start, chooseAgain, none };
TargetAnswer AnswerOf(const RecoveryTargetQuestion& question, int button);
