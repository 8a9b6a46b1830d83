#pragma once
// The file request clients' picture check, done with Qt's image readers. Installed once at
// start-up, with the image readers' allocation limit.

#include "PreviewImageCodec.h"

PreviewImageCodec QtPreviewImageCodec();
// Makes it the codec of the process (main thread, before any preview or thumbnail is asked for).
void InstallQtPreviewImageCodec();
