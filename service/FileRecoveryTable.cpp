// The recovery of found files in the service: one include and the one line that returns its
// entry, e.g. `return FileRecoveryEntry<NSFileRecovery>();`.
#include "FileRecoveryDispatch.h"

FileRecoveryFactory BuiltInFileRecovery() { return {}; }
