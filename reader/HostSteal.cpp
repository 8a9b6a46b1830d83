/*
 * Sums the machine's processor counters into busy and stolen ticks, and from two such readings
 * estimates how much time the host withheld from a program.
 */
#include "HostSteal.h"

#include <algorithm>
#include <cstdio>

std::string& MachineStealFile() {
  // Allocated once and not deleted, so the reference stays valid through exit; assigning to it
  // redirects later reads.
  static std::string* file = new std::string("/proc/stat");
  return *file;
}

std::optional<MachineSteal> ReadMachineSteal() {
  FILE* stat = std::fopen(MachineStealFile().c_str(), "re");
  if (stat == nullptr) return std::nullopt;
  // cpu  user nice system idle iowait irq softirq steal ...
  unsigned long long user = 0, nice = 0, system = 0, idle = 0, iowait = 0, irq = 0, softirq = 0, steal = 0;
  const int read = std::fscanf(stat, "cpu %llu %llu %llu %llu %llu %llu %llu %llu", &user, &nice, &system, &idle,
                               &iowait, &irq, &softirq, &steal);
  std::fclose(stat);
  if (read != 8) return std::nullopt;
  return MachineSteal{user + nice + system + irq + softirq, steal};
}

std::chrono::nanoseconds HeldByHost(std::chrono::nanoseconds ran, const MachineSteal& before, const MachineSteal& now) {
  // Past this check the unsigned differences cannot wrap, and stolen is above zero, so the sum
  // dividing it is too.
  if (ran <= std::chrono::nanoseconds::zero() || now.stolen <= before.stolen || now.busy < before.busy)
    return std::chrono::nanoseconds::zero();
  const double stolen = static_cast<double>(now.stolen - before.stolen);
  const double busy = static_cast<double>(now.busy - before.busy);
  // Of the time a busy processor was this machine's or the host's, the host's share.
  const double share = std::min(stolen / (stolen + busy), 0.8);
  // Ran 3 s with 100 ticks stolen and 300 busy: share 0.25, so 1 s held; the cap limits the result
  // to four times `ran`.
  return std::chrono::nanoseconds(static_cast<int64_t>(static_cast<double>(ran.count()) * share / (1.0 - share)));
}
