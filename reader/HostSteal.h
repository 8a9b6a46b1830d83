#pragma once
// The processor time the host of this virtual machine took from it (the kernel's "steal"): while
// the host runs others on a processor, the program on it neither runs nor waits in a run queue,
// so neither of its own times shows it. A program that ran for a while was held back by the host
// in the share of busy processor time the machine as a whole lost to it.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

// The machine's busy processor time and the part of it stolen, in the kernel's ticks.
struct MachineSteal {
  uint64_t busy = 0;    // run for this machine: user, nice, system, interrupts
  uint64_t stolen = 0;  // taken by the host
};

// Where they are read: /proc/stat, or a test's own file in its form.
std::string& MachineStealFile();

// Now; nullopt when they cannot be read.
std::optional<MachineSteal> ReadMachineSteal();

// What the host took from a program that ran `ran` between `before` and `now`: the time it lost
// in the share the machine lost, that share taken at most as 4 in 5.
std::chrono::nanoseconds HeldByHost(std::chrono::nanoseconds ran, const MachineSteal& before, const MachineSteal& now);
