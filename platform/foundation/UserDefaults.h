#pragma once

// NSUserDefaults: the settings of one executable, kept as an XML property list
// "<executable name>.plist" in ConfigFolder(). The file is written only when a value changes, and
// never onto a device the process reads: while the config folder may lie on one, the file goes to
// its stand-in in the runtime folder, and the next start takes the settings up from there.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "PropertyList.h"

namespace foundation {

class NSUserDefaults {
 public:
  // The running executable's defaults, made on first use.
  static NSUserDefaults& standardUserDefaults();
  // Defaults kept in the given file (its folder is made on the first write); the stand-in file
  // takes them while the file's folder may lie on a device read (none: they are then not written).
  explicit NSUserDefaults(std::string plistPath, std::string standInPath = {});

  NSUserDefaults(const NSUserDefaults&) = delete;
  NSUserDefaults& operator=(const NSUserDefaults&) = delete;

  const std::string& path() const { return m_PlistPath; }
  // The folder the next write goes to: the file's own, or the stand-in's while the own one may
  // lie on a device read; nullopt when neither may be written.
  std::optional<std::string> writeFolder() const;

  bool objectExists(const std::string& key) const;
  std::optional<PlistValue> objectForKey(const std::string& key) const;
  // A boolean, or a number (non-zero is true), or the text "YES" / "true" / a non-zero number.
  bool boolForKey(const std::string& key) const;
  // An integer, a real (truncated), a boolean or a decimal text; 0 otherwise.
  int64_t integerForKey(const std::string& key) const;
  // A real, an integer, a boolean or a numeric text; 0 otherwise.
  double doubleForKey(const std::string& key) const;
  std::optional<std::string> stringForKey(const std::string& key) const;
  // nullopt unless the value is an array of texts only.
  std::optional<std::vector<std::string>> stringArrayForKey(const std::string& key) const;
  std::optional<std::vector<uint8_t>> dataForKey(const std::string& key) const;

  // Each change is written to disk before the call returns; setting the value a key holds
  // already writes nothing.
  void setObject(const std::string& key, PlistValue value);
  void setBool(const std::string& key, bool value);
  void setInteger(const std::string& key, int64_t value);
  void setDouble(const std::string& key, double value);
  void setString(const std::string& key, const std::string& value);
  void setStringArray(const std::string& key, const std::vector<std::string>& value);
  void setData(const std::string& key, const std::vector<uint8_t>& value);
  void removeObjectForKey(const std::string& key);
  // A value held at once and written with the next change rather than now: a default stored
  // when missing, a value worked out at start, is no reason to write the file.
  void setObjectWithNextChange(const std::string& key, PlistValue value);
  void setBoolWithNextChange(const std::string& key, bool value);

  // Writes again what a failed write left only in memory; true when the file matches memory.
  bool synchronize();

 private:
  void storeLocked(const std::string& key, std::optional<PlistValue> value);
  bool writeLocked();

  const std::string m_PlistPath;
  const std::string m_StandInPath;
  mutable std::mutex m_Mutex;
  PlistValue m_Values;
  bool m_Unsaved = false;
};

}  // namespace foundation
