#pragma once

#include "FormatModule.h"

#include <array>
#include <deque>
#include <span>
#include <vector>

struct header_check_entry {
  std::vector<uint8_t> bytes;  // empty: nothing to compare
  uint32_t offset = 0;
  header_check_t header_check = nullptr;
  const file_stats_entry* owner = nullptr;
  bool probe_only = false;  // see register_header_check_probe_only
};

struct signature_offset_entry {
  uint32_t offset = 0;
  std::array<std::vector<header_check_entry>, 256> buckets;
};

// The signature index of a module list: built once per deep scan, walked at every step.
class CFormatIndex {
 public:
  // Registers every module of the list, in list order, and indexes their signatures.
  void Build(std::span<const file_hint* const> modules);
  bool Built() const { return m_Built; }

  // probe: kHeaderCheckBytes bytes at the scan position. On acceptance the candidate
  // names its module in stats_entry.
  bool Match(const uint8_t* probe, const file_recovery& current, file_recovery& candidate) const;

  void AddPending(uint32_t offset, const uint8_t* bytes, uint32_t length, header_check_t check,
                  const file_stats_entry* owner, bool probeOnly = false);

  const std::vector<signature_offset_entry>& Entries() const { return m_FileCheckList; }
  const std::deque<file_stats_entry>& Stats() const { return m_Stats; }
  file_module_scratch& Scratch() { return m_Scratch; }

 private:
  void Index(header_check_entry check);

  bool m_Built = false;
  std::deque<file_stats_entry> m_Stats;  // stable addresses: checks and matches point here
  std::vector<header_check_entry> m_Pending;
  std::vector<signature_offset_entry> m_FileCheckList;
  file_module_scratch m_Scratch;
};

// Order of signatures: checks without bytes first, then by offset, bytes, longer first.
int compare_header_checks(const header_check_entry& a, const header_check_entry& b);
