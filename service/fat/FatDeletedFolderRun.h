#pragma once
// The clusters of a deleted FAT16/FAT32 folder, whose chain was cleared with it.
#include <cstdint>
#include <vector>

#include "FatDirVolume.h"

// The folder's first cluster, then the clusters that follow it on the volume for as long as
// the folder's entries go on: each is free in the FAT and holds entries a folder could hold (the
// formatted sweep's checks). A cluster in which the entries end, a "." or ".." entry, a cluster
// in use and the largest folder's length end the run.
std::vector<uint32_t> DeletedFolderRun(CFatDirVolume& volume, uint32_t first);
