#pragma once
// Recovery writer of files found on exFAT volumes: sizes are 64-bit, and live files
// stored without a FAT chain come marked deleted so they are read as one run.
#include "CExFATVolume.h"
#include "FatRecoverFileWriter.h"

class NSRecoverFileExFAT : public FatRecoverFileWriter<CExFATVolume, UINT64_MAX, true> {};
