/*
 * Turns udev property text into probe tags. ReadUdevDatabaseTags loads a device's database entry
 * and hands it to TagsFromUdevProperties, which collects the decoded properties and then picks the
 * known ones by table order. TagsTellContent judges whether the result makes a probe unnecessary.
 */
#include "UdevProperties.h"

#include <fstream>
#include <iterator>
#include <utility>

namespace diskarbitration {
namespace {

constexpr std::streamsize kDatabaseEntryLimit = 64 * 1024;

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Undoes the "\xHH" escapes blkid and udev write for bytes outside plain text; NULs are dropped.
std::string Decoded(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (size_t i = 0; i < value.size(); ++i) {
    // Only a complete escape is decoded: "\x20" gives 2 * 16 + 0 = 32, a space. Anything malformed
    // or cut short is copied as it stands.
    if (value[i] == '\\' && i + 3 < value.size() && value[i + 1] == 'x') {
      int high = HexDigit(value[i + 2]);
      int low = HexDigit(value[i + 3]);
      if (high >= 0 && low >= 0) {
        char byte = static_cast<char>(high * 16 + low);
        if (byte != '\0') out.push_back(byte);
        // With the loop's own step this passes all four characters of the escape.
        i += 3;
        continue;
      }
    }
    out.push_back(value[i]);
  }
  return out;
}

// Property name, tag name; an encoded property wins over its plain twin (which has spaces
// replaced), so it comes first.
constexpr std::pair<const char*, const char*> kPropertyTags[] = {
    {"ID_FS_TYPE", "TYPE"},
    {"ID_FS_VERSION", "VERSION"},
    {"ID_FS_LABEL_ENC", "LABEL"},
    {"ID_FS_LABEL", "LABEL"},
    {"ID_FS_UUID_ENC", "UUID"},
    {"ID_FS_UUID", "UUID"},
    {"ID_FS_USAGE", "USAGE"},
    {"ID_PART_TABLE_TYPE", "PTTYPE"},
    {"ID_PART_ENTRY_NAME", "PART_ENTRY_NAME"},
    {"ID_PART_ENTRY_TYPE", "PART_ENTRY_TYPE"},
    {"ID_PART_ENTRY_UUID", "PART_ENTRY_UUID"},
};

}  // namespace

ProbeTags TagsFromUdevProperties(std::string_view text, std::string_view linePrefix) {
  ProbeTags properties;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.substr(0, linePrefix.size()) != linePrefix) continue;
    line.remove_prefix(linePrefix.size());
    size_t equals = line.find('=');
    if (equals == 0 || equals == std::string_view::npos) continue;
    // emplace keeps the first value when a property is repeated.
    properties.emplace(std::string(line.substr(0, equals)), Decoded(line.substr(equals + 1)));
  }
  ProbeTags tags;
  for (const auto& [property, tag] : kPropertyTags) {
    auto found = properties.find(property);
    // An empty value is skipped, so an empty encoded label still lets the plain one fill LABEL.
    if (found != properties.end() && !found->second.empty()) tags.emplace(tag, found->second);
  }
  return tags;
}

ProbeTags ReadUdevDatabaseTags(const std::string& databaseRoot, unsigned major, unsigned minor) {
  if (databaseRoot.empty()) return {};
  // Block devices are filed by number: major 8, minor 1 is "b8:1".
  std::ifstream in(databaseRoot + "/b" + std::to_string(major) + ":" + std::to_string(minor));
  if (!in) return {};
  std::string text(kDatabaseEntryLimit, '\0');
  in.read(text.data(), kDatabaseEntryLimit);
  // A short entry ends the read early, so the text is cut to the bytes received; anything past the
  // limit is ignored.
  text.resize(static_cast<size_t>(in.gcount()));
  return TagsFromUdevProperties(text, "E:");
}

// A file system or a partition table is enough; a label or UUID alone is not.
bool TagsTellContent(const ProbeTags& tags) { return tags.count("TYPE") != 0 || tags.count("PTTYPE") != 0; }

}  // namespace diskarbitration
