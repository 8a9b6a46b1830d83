#pragma once
// Why a save into a new file failed: the texts the service ends a save with, and the reason the
// application tells the user for each.
#include <optional>
#include <string>

inline constexpr const char* kRecoveryNoInfo = "[恢复失败] 找不到恢复相关信息";
inline constexpr const char* kRecoveryOpenFailed = "[恢复失败] 文件打开失败";
inline constexpr const char* kRecoveryReadFailed = "[恢复失败] 数据读取失败";
inline constexpr const char* kRecoveryStopped = "[恢复失败] 停止保存";
inline constexpr const char* kRecoveryWriteFailed = "[恢复失败] 文件写入失败";
inline constexpr const char* kRecoveryTargetFull = "[恢复失败] 目标磁盘空间不足";
inline constexpr const char* kRecoveryTargetReadOnly = "[恢复失败] 目标磁盘只读";
// The user the save is written for may not write into the target folder.
inline constexpr const char* kRecoveryTargetNotPermitted = "[恢复失败] 无权写入目标文件夹";
// The target file system refused the file's name (characters or length it cannot hold).
inline constexpr const char* kRecoveryNameRefused = "[恢复失败] 目标文件系统拒绝文件名";
// The target file system refused the name of a folder the file was to go into.
inline constexpr const char* kRecoveryFolderNameRefused = "[恢复失败] 目标文件系统拒绝文件夹名";
// The file's folders lie deeper than the target takes: its path would pass the longest there.
inline constexpr const char* kRecoveryPathTooLong = "[恢复失败] 路径超出目标文件系统上限";
// A file of that name is there that the user may not replace (another's, in a folder with the
// sticky bit); the folder itself takes new files.
inline constexpr const char* kRecoveryNotReplaceable = "[恢复失败] 无权替换已有文件";
// Refused: the service already had as many saves of the connection waiting as it takes.
inline constexpr const char* kRecoveryLineFull = "[恢复失败] 等待保存的文件过多";
// Refused: the path of the file's folder no longer leads to the folder the client named with the
// save (moved, or another folder or a link put in its place); nothing was written.
inline constexpr const char* kRecoveryFolderReplaced = "[恢复失败] 目标文件夹已被移动或替换";
// The user may not write into the folder the file was to go into, a folder inside the target (a
// link the user put there to a folder closed to them); the failure names that folder.
inline constexpr const char* kRecoveryFolderNotPermitted = "[恢复失败] 无权写入文件夹";
// A file of the name appeared in the folder after the name was given to the save; nothing was
// replaced.
inline constexpr const char* kRecoveryNameTaken = "[恢复失败] 同名文件已出现";
// The folder the file was to go into could not be opened to be held (the process out of
// descriptors, the folder gone): the save was never sent.
inline constexpr const char* kRecoveryFolderNotOpened = "[恢复失败] 无法打开文件夹";
// The process (the application or the service) had no descriptor left to open what the save
// needed: the target, its folder, or the disk it reads.
inline constexpr const char* kRecoveryNoDescriptors = "[恢复失败] 文件描述符已用尽";

enum class RecoveryFailureReason {
  None,                // no failure text: the file was saved
  TargetFull,          // the target file system has no room left
  TargetReadOnly,      // the target's file system is read-only
  TargetNotPermitted,  // the user may not write into the target folder
  NameRefused,         // the target file system does not take the file's name
  FolderNameRefused,   // the target file system does not take the name of the file's folder
  PathTooLong,         // the file's path is longer than the target file system takes
  NotReplaceable,      // a file the user may not replace holds the name
  SourceUnreadable,    // the found file's bytes could not be read from the scanned device
  ServiceBusy,         // the service refused the save: too many of the client's saves waited
  FolderReplaced,      // the file's folder is no longer the one the save was sent for
  FolderNotPermitted,  // the user may not write into a folder inside the target
  NameTaken,           // a file of the name appeared meanwhile
  FolderNotOpened,     // the file's folder could not be opened to be held
  NoDescriptors,       // no descriptor was left to open what the save needed
  Other,
};

RecoveryFailureReason ReasonOfRecoveryFailure(const std::optional<std::string>& failure);

// The failure text for a target that could not be created, named or written, from the errno that
// explains it: full, read-only, not the user's to write into, a name the file system refuses
// (only for a step that made or gave a name, `naming`: there EPERM and EINVAL speak of the name,
// not of the folder), no descriptor left (EMFILE, ENFILE), or `otherwise`.
const char* TargetFailureText(int error, bool naming, const char* otherwise);
// The same for a folder that could not be made for the file: a name refused speaks of the folder.
const char* FolderFailureText(int error, const char* otherwise);
// A save that failed to open what it reads or writes, told as want of descriptors when this
// process has none left now (it cannot make one); any other failure as it is.
std::optional<std::string> WithDescriptorsLooked(const std::optional<std::string>& failure);
