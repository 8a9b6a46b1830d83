#pragma once
// Long names met by a formatted sweep, which reads clusters in disk order: the entries of one
// long name may lie in two clusters of the old folder that are not neighbours on the disk, or
// the sweep may meet a cluster that begins inside a run. A run is taken only when it is whole:
// its parts in order and all carrying the checksum of their short entry (the order bytes of a
// deleted run are gone, so there the checksums alone must agree). A run that begins before its
// cluster is completed from the long-name entries that ended an earlier cluster.
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

class CFatLongNameSweep {
 public:
  // The long name of the short entry at `index` of a cluster's 32-byte entries as UTF-8, written
  // over `out`; answers its characters, 0 when it has none or its run is broken.
  size_t NameOf(const uint8_t* cluster, size_t index, std::string& out);
  // Remembers the long-name entries at the end of a cluster of `count` entries, for a run that
  // goes on in a later cluster. The first `inUse` entries are known not to end the folder.
  void EndCluster(const uint8_t* cluster, size_t count, size_t inUse = 0);

  static uint8_t ShortNameChecksum(const uint8_t* entry);

 private:
  // Tails by the checksum their entries carry; the latest cluster wins.
  std::unordered_map<uint8_t, std::vector<uint8_t>> m_Tails;
  // A run joined from a tail and the start of a cluster; its room is kept.
  std::vector<uint8_t> m_Joined;
};
