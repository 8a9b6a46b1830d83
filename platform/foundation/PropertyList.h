#pragma once

// Property lists as a value tree of our own, so no libplist type reaches other modules.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "AtomicFile.h"

namespace foundation {

class PlistValue;
using PlistArray = std::vector<PlistValue>;
using PlistDictionary = std::map<std::string, PlistValue>;
using PlistData = std::vector<uint8_t>;

// A property-list date: seconds since 1970-01-01 UTC (fractions allowed).
struct PlistDate {
  double secondsSince1970 = 0;
  bool operator==(const PlistDate&) const = default;
};

class PlistValue {
 public:
  enum class Type { Boolean, Integer, Real, String, Data, Date, Array, Dictionary };

  // An empty dictionary.
  PlistValue();
  static PlistValue Boolean(bool value);
  static PlistValue Integer(int64_t value);
  static PlistValue Real(double value);
  static PlistValue String(std::string value);
  static PlistValue Data(PlistData value);
  static PlistValue Date(PlistDate value);
  static PlistValue Array(PlistArray value = {});
  static PlistValue Dictionary(PlistDictionary value = {});

  Type type() const;
  bool isDictionary() const { return type() == Type::Dictionary; }
  bool isArray() const { return type() == Type::Array; }

  // Typed accessors: nullopt / nullptr when the value holds another type.
  std::optional<bool> asBool() const;
  std::optional<int64_t> asInteger() const;
  std::optional<double> asReal() const;
  std::optional<PlistDate> asDate() const;
  const std::string* asString() const;
  const PlistData* asData() const;
  const PlistArray* asArray() const;
  PlistArray* asArray();
  const PlistDictionary* asDictionary() const;
  PlistDictionary* asDictionary();

  // Dictionary helpers: find answers nullptr for a missing key or a value that is no dictionary;
  // set and remove do nothing on a value that is no dictionary.
  const PlistValue* find(const std::string& key) const;
  void set(const std::string& key, PlistValue value);
  void remove(const std::string& key);

  bool operator==(const PlistValue& other) const;

 private:
  using Storage = std::variant<bool, int64_t, double, std::string, PlistData, PlistDate, PlistArray, PlistDictionary>;
  explicit PlistValue(Storage storage);
  Storage m_Storage;
};

// Property-list files larger than this are refused rather than loaded.
inline constexpr size_t kMaxPropertyListBytes = size_t{1} << 30;
// Containers nested deeper than this are refused (a hostile file must not exhaust the stack).
inline constexpr int kMaxPropertyListDepth = 256;

// XML or binary property list from memory; nullopt when it does not parse.
std::optional<PlistValue> ParsePropertyList(std::string_view bytes);
std::optional<PlistValue> ReadPropertyListFile(const std::string& path);

// XML text of a value ("" when the value is nested too deeply to write).
std::string ToXml(const PlistValue& value);
// Writes XML atomically: a crash leaves either the old file or the new one, never a torn one.
bool WritePropertyListFile(const std::string& path, const PlistValue& value, const AtomicWriteOptions& options = {});

}  // namespace foundation
