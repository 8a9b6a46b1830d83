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
// The target file system refused the file's name (characters or length it cannot hold).
inline constexpr const char* kRecoveryNameRefused = "[恢复失败] 目标文件系统拒绝文件名";
// Refused: the service already had as many saves of the connection waiting as it takes.
inline constexpr const char* kRecoveryLineFull = "[恢复失败] 等待保存的文件过多";

enum class RecoveryFailureReason {
  None,              // no failure text: the file was saved
  TargetFull,        // the target file system has no room left
  TargetReadOnly,    // the target folder cannot be written
  NameRefused,       // the target file system does not take the file's name
  SourceUnreadable,  // the found file's bytes could not be read from the scanned device
  ServiceBusy,       // the service refused the save: too many of the client's saves waited
  Other,
};

RecoveryFailureReason ReasonOfRecoveryFailure(const std::optional<std::string>& failure);

// The failure text for a target that could not be created, named or written, from the errno that
// explains it: full, read-only (or not ours to write), a name the file system refuses (only for a
// step that made or gave a name, `naming`: there EPERM and EINVAL speak of the name, not of the
// folder), or `otherwise`.
const char* TargetFailureText(int error, bool naming, const char* otherwise);
