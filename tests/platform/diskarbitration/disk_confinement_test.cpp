/*
 * Checks which device names are let through by a list of disks separated by commas or spaces.
 */
#include <gtest/gtest.h>

#include "DiskConfinement.h"

namespace diskarbitration {
namespace {

// Which devices a test's confinement lets into the disk list.
TEST(DiskConfinement, ListsOnlyTheNamedDisksAndTheirPartitions) {
  // An unset variable admits every device listed here, while an empty or separator-only one admits
  // none. After a disk name ending in a digit, a partition needs p and digits, so loop7 admits
  // loop7p12 but not loop70; after a letter the digits follow directly, so sdb admits sdb1 but not
  // sdbp1.
  const struct {
    const char* value;  // nullptr: the variable is not set
    const char* device;
    bool listed;
  } cases[] = {
      {nullptr, "sda", true},         {nullptr, "nvme0n1p2", true},    {"", "sda", false},
      {" , ", "loop0", false},        {"loop7", "loop7", true},        {"loop7", "loop7p1", true},
      {"loop7", "loop7p12", true},    {"loop7", "loop70", false},      {"loop7", "loop7p", false},
      {"loop7", "loop7p1x", false},   {"loop7", "loop1", false},       {"sdb", "sdb1", true},
      {"sdb", "sdbp1", false},        {"sdb", "sdba", false},          {"sdb", "sda1", false},
      {"nvme0n1", "nvme0n1p2", true}, {"nvme0n1", "nvme0n10", false},  {"loop3,loop5", "loop5p1", true},
      {"loop3 loop5", "loop3", true}, {"loop3,loop5", "loop4", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WithinConfinement(ConfinedDisks(c.value), c.device), c.listed)
        << (c.value ? c.value : "<unset>") << " / " << c.device;
  }
}

}  // namespace
}  // namespace diskarbitration
