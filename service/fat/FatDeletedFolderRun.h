#pragma once
// The clusters of a deleted FAT16/FAT32 folder, whose chain was cleared with it.
#include <cstdint>
#include <vector>

#include "FatDirVolume.h"

// The folder's first cluster, then the clusters that follow it on the volume for as long as
// the folder's entries go on: each is free in the FAT and holds entries a folder could hold (the
// formatted sweep's checks). A cluster in which the entries end, a "." or ".." entry, a cluster
// in use and the largest folder's length end the run.
// endUnseen, when given, is set when the first cluster is full of the folder's entries and the
// run stops without meeting their end: the rest lies elsewhere on the volume.
std::vector<uint32_t> DeletedFolderRun(CFatDirVolume& volume, uint32_t first, bool* endUnseen = nullptr);

enum class FolderCluster { GoesOn, Ends, NotTheFolders };
// How a folder's entries fare in `count` entries of one of its clusters: they go on past them,
// end among them, or these are no folder's entries (or open another folder with a "." entry).
FolderCluster LookAtFolderCluster(const CFatDirVolume& volume, const uint8_t* cluster, size_t count);
