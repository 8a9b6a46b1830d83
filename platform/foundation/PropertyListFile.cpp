/*
 * Joins the file helpers to the codec: reads are capped at kMaxPropertyListBytes before parsing,
 * and a value ToXml cannot encode fails before any write starts.
 */
#include "AtomicFile.h"
#include "HomeFiles.h"
#include "PropertyList.h"

namespace foundation {

std::optional<PlistValue> ReadPropertyListFile(const std::string& path) {
  const auto bytes = ReadHomeFile(path, kMaxPropertyListBytes);
  if (!bytes) return std::nullopt;
  return ParsePropertyList(*bytes);
}

bool WritePropertyListFile(const std::string& path, const PlistValue& value, const AtomicWriteOptions& options) {
  const std::string xml = ToXml(value);
  return !xml.empty() && WriteFileAtomically(path, xml, options);
}

}  // namespace foundation
