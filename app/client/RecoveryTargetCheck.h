#pragma once
// The checks on a chosen recovery folder before anything is written: the volume it lies on must
// not be the volume being scanned (writing there would overwrite the deleted data the user wants
// back), the folder must be writable, its volume must be known, must not be NTFS, and must have
// more free space than what is recovered. The recovery of the selected files and a preview's
// recover button both ask it, and tell its verdict in the same words; a scan record saved by hand
// passes the same check, told in words of its own.

#include "NSDiskModel.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

enum class RecoveryTargetVerdict {
  Start,           // recover
  NoVolume,        // no volume known for the folder: ask, the user may go on
  ScannedVolume,   // the folder lies on the scanned volume or disk: choose again
  ReadOnly,        // nothing can be written into the folder (a read-only file system): choose again
  NotPermitted,    // the user may not write into the folder: choose again
  UnknownDevice,   // which disk holds the folder cannot be told (a FUSE mount of no device): ask
  Ntfs,            // NTFS volumes are not written: choose again
  NoSpace,         // free space unknown or not larger than the selection: ask, the user may go on
  NotReplaceable,  // a file is at the record's name that the user may not replace: choose again
};

// What is saved into the folder: found files, or a scan record (whose words name the record).
enum class SaveKind { recovery, scanRecord };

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

// Whether files can be made in the folder, or in its nearest existing parent when it is still to
// be made: a read-only mount refuses even the administrator; a folder the user may not write into
// is refused as such. As root acting for a user, with that user's rights.
enum class FolderWriting { writable, readOnly, notPermitted };
using WritableTest = std::function<FolderWriting(const QString& folder)>;
FolderWriting FolderWritable(const QString& folder);

// Free space is the folder's own (freeBytesAt), or its volume's when that cannot be asked. A folder
// on a device the process reads counts as on the scanned volume.
RecoveryTargetVerdict CheckRecoveryTarget(const QString& folder, const NSDiskModelPtr& scanned, uint64_t selectedBytes,
                                          const PathDiskLookup& pathGetDiskModel,
                                          const FreeBytesLookup& freeBytesAt = FolderFreeBytes,
                                          const WritableTest& writable = FolderWritable);

// True when nothing is at the path, or when the user could put a new file in place of what is
// there (as root acting for a user, with that user's rights): in a folder with the sticky bit only
// the owner of the file or of the folder may, and never over a folder.
using ReplaceableTest = std::function<bool(const QString& file)>;
bool FileReplaceable(const QString& file);

// The check of a scan record to be saved as `file`: its folder's, and a file at that name the user
// may not replace refuses it (after the folder's refusals, before its questions).
RecoveryTargetVerdict CheckRecordTarget(const QString& file, const NSDiskModelPtr& scanned, uint64_t recordBytes,
                                        const PathDiskLookup& pathGetDiskModel,
                                        const FreeBytesLookup& freeBytesAt = FolderFreeBytes,
                                        const ReplaceableTest& replaceable = FileReplaceable);

// What the user is told of a verdict other than Start (under the title "提示"): the text's key
// (NotReplaceable's names the file: "%@"), and whether "ContinueBt" may start the save anyway
// beside "ReSelectBt".
struct RecoveryTargetQuestion {
  const char* textKey;
  bool mayContinue;
};
std::optional<RecoveryTargetQuestion> QuestionOf(RecoveryTargetVerdict verdict, SaveKind kind = SaveKind::recovery);

// The keys of the question's buttons in order: "ReSelectBt" (the chooser again: the answer to a
// refusal too), then "ContinueBt" where the user may go on.
std::vector<const char*> ButtonKeysOf(const RecoveryTargetQuestion& question);

// What the user's answer to the question asks for, by the place of the button chosen among
// ButtonKeysOf's (0 the first; any other number a window closed without a choice): a refusal,
// however answered, brings the chooser again.
enum class TargetAnswer { start, chooseAgain, none };
TargetAnswer AnswerOf(const RecoveryTargetQuestion& question, int button);
