#pragma once
// The file request clients' picture check: the first bytes of the formats the picture reader
// decodes. Installed once at start-up.

#include "PreviewImageCodec.h"

PreviewImageCodec QtPreviewImageCodec();
// Makes it the codec of the process (main thread, before any preview or thumbnail is asked for).
void InstallQtPreviewImageCodec();
