/*
 * Parses a list of whole-disk names into a set and decides by text alone whether a device name
 * falls under it. The optional keeps "no value" (nothing confined) apart from an empty set (no
 * device at all), and WithinConfinement relies on that difference.
 */
#include "DiskConfinement.h"

#include <cctype>
#include <cstdlib>

namespace diskarbitration {
namespace {

bool AllDigits(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// The kernel's naming: a disk whose name ends in a digit numbers its partitions after a "p".
bool PartitionOf(const std::string& name, const std::string& disk) {
  if (disk.empty() || name.size() <= disk.size() || name.compare(0, disk.size(), disk) != 0) return false;
  std::string rest = name.substr(disk.size());
  if (std::isdigit(static_cast<unsigned char>(disk.back()))) {
    // For disk "loop7", "loop7p1" leaves "p1" and then "1", while "loop71" leaves "1" and is
    // refused as a disk of its own.
    if (rest[0] != 'p') return false;
    rest.erase(0, 1);
  }
  return AllDigits(rest);
}

}  // namespace

std::optional<std::set<std::string>> ConfinedDisks(const char* value) {
  if (value == nullptr) return std::nullopt;
  std::set<std::string> disks;
  std::string name;
  for (const char* c = value;; ++c) {
    if (*c == '\0' || *c == ',' || std::isspace(static_cast<unsigned char>(*c))) {
      // The end of the text counts as a separator too, so the last name is stored before the loop
      // ends.
      if (!name.empty()) disks.insert(name);
      name.clear();
      if (*c == '\0') break;
    } else {
      name += *c;
    }
  }
  return disks;
}

std::optional<std::set<std::string>> ConfinedDisksOfProcess() { return ConfinedDisks(std::getenv(kTestDisksVariable)); }

bool WithinConfinement(const std::optional<std::set<std::string>>& disks, const std::string& name) {
  if (!disks) return true;
  for (const std::string& disk : *disks)
    if (name == disk || PartitionOf(name, disk)) return true;
  return false;
}

}  // namespace diskarbitration
