// The recovery of found files in the service.
#include "FileRecoveryDispatch.h"

#include "NSFileRecovery.h"

FileRecoveryFactory BuiltInFileRecovery() { return FileRecoveryEntry<NSFileRecovery>(); }
