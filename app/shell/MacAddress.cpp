/*
 * Finds the hardware address of a network interface and converts addresses between text and bytes.
 * PrimaryMacAddress reads the address files and leaves the checking to ParseMacAddress; an
 * interface whose file fails either step is passed over for the next one.
 */
#include "MacAddress.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "AtomicFile.h"

namespace {

constexpr size_t kMaxAddressFileBytes = 4096;

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<MacAddressBytes> ParseMacAddress(const std::string& text) {
  std::string trimmed = text;
  while (!trimmed.empty() && (trimmed.back() == '\n' || trimmed.back() == ' ')) trimmed.pop_back();
  // Six pairs of digits and five colons make 17 characters, which keeps every index below in
  // range.
  if (trimmed.size() != 17) return std::nullopt;
  MacAddressBytes bytes{};
  for (size_t i = 0; i < 6; ++i) {
    const int high = HexDigit(trimmed[i * 3]);
    const int low = HexDigit(trimmed[i * 3 + 1]);
    // The last pair has no colon after it; index 17 would lie past the text.
    if (high < 0 || low < 0 || (i < 5 && trimmed[i * 3 + 2] != ':')) return std::nullopt;
    bytes[i] = static_cast<uint8_t>(high * 16 + low);
  }
  return bytes;
}

std::string MacAddressText(const MacAddressBytes& bytes) {
  std::string text;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) text += ':';
    text += std::to_string(bytes[i]);
  }
  return text;
}

MacAddressBytes PrimaryMacAddress(const std::string& netFolder) {
  std::error_code error;
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(netFolder, error)) {
    names.push_back(entry.path().filename().string());
  }
  // Directory order is unspecified, so sorting keeps the choice stable. Names compare as text:
  // "eth10" comes before "eth2".
  std::sort(names.begin(), names.end());
  for (const auto& name : names) {
    const std::string folder = netFolder + "/" + name;
    struct stat device {};
    if (stat((folder + "/device").c_str(), &device) != 0) continue;
    const auto text = foundation::ReadWholeFile(folder + "/address", kMaxAddressFileBytes);
    if (!text) continue;
    if (auto bytes = ParseMacAddress(*text)) return *bytes;
  }
  return MacAddressBytes{};
}
