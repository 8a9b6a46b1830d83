#pragma once
// What a look at clusters that may once have held a folder makes of one 32-byte entry: the
// checks the formatted sweep makes, which also tell where a deleted folder's entries go on.
#include <cstdint>

#include "FatDirEntry.h"
#include "FatDirVolume.h"

enum class FatSweptEntry {
  End,           // first byte 0: the folder ends before this entry
  Skip,          // a folder, a label, a system entry or one without attributes: not reported
  LongNamePart,  // part of a long name
  File,          // a plausible file
  NotAFolder,    // no folder holds such an entry: the cluster is no folder's
};

// Inline: a sweep asks it of every entry it meets.
inline FatSweptEntry ClassifySweptEntry(const CFatDirVolume& volume, const uint8_t* e) {
  if (e[0] == 0x00) return FatSweptEntry::End;
  const uint8_t attr = fatdir::Attr(e);
  if (attr == 0x00) return FatSweptEntry::Skip;
  // The two high attribute bits are never set in a folder's entry.
  if (attr >= 0x40) return FatSweptEntry::NotAFolder;
  if (attr == fatdir::kAttrLongName) {
    return e[12] == 0 && fatdir::ClusterLow(e) == 0 ? FatSweptEntry::LongNamePart : FatSweptEntry::NotAFolder;
  }
  if (attr & (0x04 | fatdir::kAttrVolumeLabel | fatdir::kAttrDirectory)) return FatSweptEntry::Skip;
  const uint32_t first = fatdir::FirstCluster(e);
  if (first >= volume.m_ClusterCount || !FatEntryTimesPlausible(e) || !FatShortNameBytesValid(e))
    return FatSweptEntry::NotAFolder;
  // A file whose clusters would run past the volume's end is none.
  const uint32_t size = fatdir::Size(e);
  if (size != 0 && !volume.Heap().HoldsRun(first, volume.ClustersFor(size))) return FatSweptEntry::NotAFolder;
  return FatSweptEntry::File;
}
