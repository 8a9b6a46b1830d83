#pragma once
// Callbacks and failure texts of a save into a new file.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// (total bytes, bytes written)
using RecoveryProgressHandler = std::function<void(uint64_t total, uint64_t done)>;
// Failure text, or nullopt for success; called exactly once, as the last call of a save.
using RecoveryEndHandler = std::function<void(const std::optional<std::string>& failure)>;

inline constexpr const char* kRecoveryNoInfo = "[恢复失败] 找不到恢复相关信息";
inline constexpr const char* kRecoveryOpenFailed = "[恢复失败] 文件打开失败";
inline constexpr const char* kRecoveryReadFailed = "[恢复失败] 数据读取失败";
inline constexpr const char* kRecoveryStopped = "[恢复失败] 停止保存";
