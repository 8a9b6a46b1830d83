#pragma once
// The allocator setting our processes run with. Both programs hand out and file blocks of tens
// of megabytes; with huge pages behind the allocator a fresh block costs a few page faults
// instead of thousands (several times the throughput on a virtual machine, where a fault is
// dear). The C library reads the setting only as a process starts.

#include <string>

inline constexpr const char* kMallocTunablesVariable = "GLIBC_TUNABLES";
inline constexpr const char* kHugePageMalloc = "glibc.malloc.hugetlb";

// The tunables `current` (null when unset) with huge pages for the allocator added; a huge-page
// setting already there is kept.
std::string TunablesWithHugePageMalloc(const char* current);

// Starts this executable again with the setting when it runs without it and has not been
// started so already (argv as main received it); returns only when it runs with the setting,
// or when it cannot be started again.
void RestartWithHugePageMalloc(char** argv);
