#pragma once
// One line of the service's log: standard error, which the service's log file receives.
// The format is printf's; the line end is added.

[[gnu::format(printf, 1, 2)]] void ServiceLog(const char* format, ...);
