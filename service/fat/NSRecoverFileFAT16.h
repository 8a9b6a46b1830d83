#pragma once
// Recovery writer of files found on FAT16 volumes.
#include "CFATVolume.h"
#include "FatRecoverFileWriter.h"

class NSRecoverFileFAT16 : public FatRecoverFileWriter<CFATVolume, 0xFFFFFFFFu, false> {};
