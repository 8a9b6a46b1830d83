// The deep-scan engine of the service.
#include "DeepScanEngine.h"

#include "NSSuperRecover.h"

DeepScanEngineFactory BuiltInDeepScanEngine() { return DeepScanEngineEntry<NSSuperRecover>(); }
