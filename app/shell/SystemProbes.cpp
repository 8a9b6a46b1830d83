/*
 * Turns raw probe text into the values the start-up code wants, without reading a file or running
 * a program. The line-based probes take the first matching line and trim blanks around the value.
 * SipStatusOutput supplies a constant that ParseSipStatus maps to the disabled state.
 */
#include "SystemProbes.h"

#include <QString>
#include <sstream>

namespace {

constexpr char kSipDisabled[] = "System Integrity Protection status: disabled.\n";
constexpr char kSipEnabled[] = "System Integrity Protection status: enabled.\n";

std::string Trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

}  // namespace

std::string SipStatusOutput() { return kSipDisabled; }

SipState ParseSipStatus(const std::string& output) {
  // The comparison includes the final line feed, so text already passed through SipLogText would
  // give the unknown state.
  if (output == kSipDisabled) return SipStateDisabled;
  if (output == kSipEnabled) return SipStateEnabled;
  return SipStateUnknown;
}

std::string SipLogText(const std::string& output) {
  std::string text;
  for (const char c : output) {
    if (c != '\n') text += c;
  }
  return text;
}

std::string CpuBrandFromCpuinfo(const std::string& cpuinfo) {
  std::istringstream lines(cpuinfo);
  std::string line;
  while (std::getline(lines, line)) {
    // Only the first colon splits the line, so a brand that contains colons stays whole.
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    if (Trimmed(line.substr(0, colon)) == "model name") return Trimmed(line.substr(colon + 1));
  }
  return {};
}

bool IsAppleCpuBrand(const std::string& brand) {
  const std::string lower = QString::fromStdString(brand).toLower().toStdString();
  for (int n = 1; n <= 10; ++n) {
    const std::string base = "apple m" + std::to_string(n);
    // The empty form matches the plain name. "apple m2 max" matches, while "apple m2 ultra" or any
    // extra blank does not.
    for (const char* form : {"", "x", " pro", " max"}) {
      if (lower == base + form) return true;
    }
  }
  return false;
}

std::optional<std::string> OsVersionFromOsRelease(const std::string& osRelease) {
  std::istringstream lines(osRelease);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("VERSION_ID=", 0) != 0) continue;
    // "VERSION_ID=" is 11 characters long, so VERSION_ID="24.04" leaves the quoted text here and
    // 24.04 below.
    std::string value = Trimmed(line.substr(11));
    // The length test keeps a lone quote from counting as both the opening and the closing one.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
      value = value.substr(1, value.size() - 2);
    }
    return value;
  }
  return std::nullopt;
}
