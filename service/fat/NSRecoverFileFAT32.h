#pragma once
// Recovery writer of files found on FAT32 volumes.
#include "CFAT32Volume.h"
#include "FatRecoverFileWriter.h"

class NSRecoverFileFAT32 : public FatRecoverFileWriter<CFAT32Volume, 0xFFFFFFFFu, false> {};
