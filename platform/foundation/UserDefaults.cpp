#include "UserDefaults.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "HomeFiles.h"
#include "ReadDevices.h"
#include "StandardPaths.h"

namespace foundation {

namespace {

// A file that is missing, unreadable or not a dictionary gives empty defaults; it is left as it
// is until the next change replaces it.
PlistValue LoadDefaults(const std::string& path) {
  auto loaded = ReadPropertyListFile(path);
  if (loaded && loaded->isDictionary()) return std::move(*loaded);
  return PlistValue::Dictionary();
}

// Settings written to the stand-in while a device was read are newer than the own file.
PlistValue LoadDefaults(const std::string& path, const std::string& standIn) {
  struct stat info {};
  if (!standIn.empty() && ::stat(standIn.c_str(), &info) == 0) return LoadDefaults(standIn);
  return LoadDefaults(path);
}

// The whole text must be one finite number: "12" gives 12, while "12px", "inf" and "1e999" (out of
// range, told by errno) give nothing.
std::optional<double> ParseNumber(const std::string& text) {
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  errno = 0;
  const double value = std::strtod(text.c_str(), &end);
  if (errno != 0 || end == text.c_str() || *end != '\0' || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::optional<double> NumberOf(const PlistValue& value) {
  if (const auto real = value.asReal()) return *real;
  if (const auto integer = value.asInteger()) return static_cast<double>(*integer);
  if (const auto boolean = value.asBool()) return *boolean ? 1.0 : 0.0;
  if (const auto* text = value.asString()) return ParseNumber(*text);
  return std::nullopt;
}

int64_t TruncateToInteger(double value) {
  if (std::isnan(value)) return 0;
  // As a double this constant is 2^63, one more than the largest int64_t. Casting a value outside
  // the range is undefined, so both ends are clamped first; -3.7 becomes -3.
  if (value >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
  if (value <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(value);
}

}  // namespace

// Built on the first call, which also fixes both paths for the rest of the process. The
// executable's name keeps programs that share the folder apart.
NSUserDefaults& NSUserDefaults::standardUserDefaults() {
  static NSUserDefaults defaults(ConfigFolder() + "/" + ExecutableName() + ".plist",
                                 RuntimeStandIn("Config") + "/" + ExecutableName() + ".plist");
  return defaults;
}

// The values are loaded from the two path members, so those must stay declared before m_Values in
// the class.
NSUserDefaults::NSUserDefaults(std::string plistPath, std::string standInPath)
    : m_PlistPath(std::move(plistPath)),
      m_StandInPath(std::move(standInPath)),
      m_Values(LoadDefaults(m_PlistPath, m_StandInPath)) {}

std::optional<std::string> NSUserDefaults::writeFolder() const {
  const std::string own = ParentFolder(m_PlistPath);
  if (m_StandInPath.empty()) return MayLandOnReadDevice(own) ? std::nullopt : std::optional<std::string>(own);
  return OwnFilesFolder(own, ParentFolder(m_StandInPath));
}

bool NSUserDefaults::objectExists(const std::string& key) const {
  std::lock_guard lock(m_Mutex);
  return m_Values.find(key) != nullptr;
}

// Returns a copy made under the lock, so another thread's change cannot reach into what the caller
// holds.
std::optional<PlistValue> NSUserDefaults::objectForKey(const std::string& key) const {
  std::lock_guard lock(m_Mutex);
  if (const PlistValue* value = m_Values.find(key)) return *value;
  return std::nullopt;
}

// Text counts as true when it is "YES" or "true" in any case, or a number other than zero: "1" is
// true, "0" and "no" are false.
bool NSUserDefaults::boolForKey(const std::string& key) const {
  const auto value = objectForKey(key);
  if (!value) return false;
  if (const auto* text = value->asString()) {
    if (strcasecmp(text->c_str(), "YES") == 0 || strcasecmp(text->c_str(), "true") == 0) return true;
  }
  const auto number = NumberOf(*value);
  return number && *number != 0;
}

int64_t NSUserDefaults::integerForKey(const std::string& key) const {
  const auto value = objectForKey(key);
  if (!value) return 0;
  // A stored integer is returned as it is, because a double cannot hold each one above 2^53:
  // 9007199254740993 would come back as 9007199254740992.
  if (const auto integer = value->asInteger()) return *integer;
  const auto number = NumberOf(*value);
  return number ? TruncateToInteger(*number) : 0;
}

double NSUserDefaults::doubleForKey(const std::string& key) const {
  const auto value = objectForKey(key);
  if (!value) return 0;
  return NumberOf(*value).value_or(0);
}

// Nothing is converted here: a stored number gives nullopt, not its digits.
std::optional<std::string> NSUserDefaults::stringForKey(const std::string& key) const {
  std::lock_guard lock(m_Mutex);
  const PlistValue* value = m_Values.find(key);
  if (value == nullptr || value->asString() == nullptr) return std::nullopt;
  return *value->asString();
}

std::optional<std::vector<std::string>> NSUserDefaults::stringArrayForKey(const std::string& key) const {
  std::lock_guard lock(m_Mutex);
  const PlistValue* value = m_Values.find(key);
  if (value == nullptr || value->asArray() == nullptr) return std::nullopt;
  std::vector<std::string> texts;
  for (const auto& item : *value->asArray()) {
    // One item that is not text makes the whole array unusable, while an empty array gives an
    // empty list.
    if (item.asString() == nullptr) return std::nullopt;
    texts.push_back(*item.asString());
  }
  return texts;
}

std::optional<std::vector<uint8_t>> NSUserDefaults::dataForKey(const std::string& key) const {
  std::lock_guard lock(m_Mutex);
  const PlistValue* value = m_Values.find(key);
  if (value == nullptr || value->asData() == nullptr) return std::nullopt;
  return *value->asData();
}

// The file is written before this returns. A failed write is not reported here; the value stays in
// memory.
void NSUserDefaults::setObject(const std::string& key, PlistValue value) {
  std::lock_guard lock(m_Mutex);
  storeLocked(key, std::move(value));
}

void NSUserDefaults::setBool(const std::string& key, bool value) { setObject(key, PlistValue::Boolean(value)); }
void NSUserDefaults::setInteger(const std::string& key, int64_t value) { setObject(key, PlistValue::Integer(value)); }
void NSUserDefaults::setDouble(const std::string& key, double value) { setObject(key, PlistValue::Real(value)); }
void NSUserDefaults::setString(const std::string& key, const std::string& value) {
  setObject(key, PlistValue::String(value));
}

void NSUserDefaults::setStringArray(const std::string& key, const std::vector<std::string>& value) {
  PlistArray items;
  items.reserve(value.size());
  for (const auto& text : value) items.push_back(PlistValue::String(text));
  setObject(key, PlistValue::Array(std::move(items)));
}

void NSUserDefaults::setData(const std::string& key, const std::vector<uint8_t>& value) {
  setObject(key, PlistValue::Data(value));
}

void NSUserDefaults::removeObjectForKey(const std::string& key) {
  std::lock_guard lock(m_Mutex);
  storeLocked(key, std::nullopt);
}

// Leaves m_Unsaved as it is, so synchronize() alone does not write this value. It goes out with
// the next write, whichever key causes that.
void NSUserDefaults::setObjectWithNextChange(const std::string& key, PlistValue value) {
  std::lock_guard lock(m_Mutex);
  m_Values.set(key, std::move(value));
}

void NSUserDefaults::setBoolWithNextChange(const std::string& key, bool value) {
  setObjectWithNextChange(key, PlistValue::Boolean(value));
}

bool NSUserDefaults::synchronize() {
  std::lock_guard lock(m_Mutex);
  return !m_Unsaved || writeLocked();
}

// A missing value removes the key. Storing an equal value or removing an absent key returns early,
// without touching the file.
void NSUserDefaults::storeLocked(const std::string& key, std::optional<PlistValue> value) {
  const PlistValue* current = m_Values.find(key);
  if (value) {
    if (current != nullptr && *current == *value) return;
    m_Values.set(key, std::move(*value));
  } else {
    if (current == nullptr) return;
    m_Values.remove(key);
  }
  // Set before the write, so it stays set when the write fails.
  m_Unsaved = true;
  writeLocked();
}

bool NSUserDefaults::writeLocked() {
  // The write runs under the lock so two threads' files can never land in the wrong order.
  const std::optional<std::string> folder = writeFolder();
  if (!folder) return false;
  const bool own = *folder == ParentFolder(m_PlistPath);
  // The own folder is held open while the file is written, so the file lands in the folder the
  // walk checked, whatever its path leads to by then.
  const HeldFolder held = own ? OpenHomeFolder(*folder, true) : HeldFolder();
  if (!(own ? held.ok() : CreateOwnFilesFolder(*folder))) return false;
  AtomicWriteOptions options;
  options.newFileMode = 0600;
  options.handToDesktopUser = own;
  // For "app.plist" the part after the folder is "/app.plist", which is joined to the held
  // folder's path.
  const std::string target = own ? held.path() + m_PlistPath.substr(folder->size()) : m_StandInPath;
  if (!WritePropertyListFile(target, m_Values, options)) return false;
  // Back on the own file, the stand-in's settings are in it.
  if (own && !m_StandInPath.empty()) ::unlink(m_StandInPath.c_str());
  m_Unsaved = false;
  return true;
}

}  // namespace foundation
