#pragma once
// Callbacks and failure texts of a save into a new file.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "RecoveryFailure.h"

// (total bytes, bytes written)
using RecoveryProgressHandler = std::function<void(uint64_t total, uint64_t done)>;
// Failure text, or nullopt for success; called exactly once, as the last call of a save.
using RecoveryEndHandler = std::function<void(const std::optional<std::string>& failure)>;
