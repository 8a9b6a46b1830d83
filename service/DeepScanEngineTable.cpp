// The deep-scan engine of the service: one include and the one line that returns its entry,
// e.g. `return DeepScanEngineEntry<NSSuperRecover>();`.
#include "DeepScanEngine.h"

DeepScanEngineFactory BuiltInDeepScanEngine() { return {}; }
