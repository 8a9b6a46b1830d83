#pragma once
// The file request clients' picture checks and thumbnail re-encoding, done with Qt's image
// readers and JPEG writer. Installed once at start-up.

#include "PreviewImageCodec.h"

PreviewImageCodec QtPreviewImageCodec();
// Makes it the codec of the process (main thread, before any preview or thumbnail is asked for).
void InstallQtPreviewImageCodec();
