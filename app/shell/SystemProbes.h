#pragma once

// The start-up probes as pure functions of their raw text, plus where that text comes from here.

#include <cstdint>
#include <optional>
#include <string>

// nSipState values.
enum SipState : int32_t { SipStateUnknown = 0, SipStateDisabled = 1, SipStateEnabled = 2 };

// Linux has no System Integrity Protection: the probe answers what "csrutil status" prints
// when it is off.
std::string SipStatusOutput();
// Exactly one of the two known one-line reports gives 1 or 2; anything else 0.
SipState ParseSipStatus(const std::string& output);
// The output as logged: every line feed removed.
std::string SipLogText(const std::string& output);

// The brand text of the first "model name" line of /proc/cpuinfo ("" when there is none).
std::string CpuBrandFromCpuinfo(const std::string& cpuinfo);
// "apple m1" to "apple m10 max" in the four forms, compared exactly after lower-casing.
bool IsAppleCpuBrand(const std::string& brand);

// VERSION_ID of an os-release text, quotes removed; nullopt without one.
std::optional<std::string> OsVersionFromOsRelease(const std::string& osRelease);
