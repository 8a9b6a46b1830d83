#pragma once

// The interface language: the chosen id, its folder of string tables among the resources,
// the layout direction, and text lookup by key.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QString>

#include "StringsTable.h"
#include "UserDefaults.h"

using LanguageId = int64_t;
inline constexpr LanguageId kLanguageFollowSystem = 10001;

struct LanguageSources {
  foundation::NSUserDefaults* defaults = nullptr;
  // Holds the "<code>.lproj/Language.strings" folders.
  std::string resourceDir;
  std::string configurationPlist;
  // The system's first preferred language as a BCP 47 identifier ("de-DE", "zh-Hans-CN").
  std::function<std::string()> preferredLanguage;

  static LanguageSources System();
};

class NSLanguage {
 public:
  static NSLanguage& shareInstance();
  explicit NSLanguage(LanguageSources sources);

  LanguageId Language() const { return m_Language; }
  int32_t International() const { return m_International; }
  // Full path of the current language's folder; nullopt when the resources lack it.
  const std::optional<std::string>& lproj() const { return m_lproj; }

  void setLanguage(LanguageId language);
  LanguageId SysLanguage() const;
  // 1 right to left (Arabic, Hebrew), 0 left to right.
  int64_t Direction() const;
  // The key's text in the current language; the key itself when the table lacks it.
  std::string Localized(const std::string& key) const;
  std::string Localized(const char* key) const { return Localized(std::string(key)); }
  QString Localized(const QString& key) const;

 private:
  // Loads the language's table; stores the choice at once, or with the next change of the
  // settings when it was only worked out at start.
  void UseLanguage(LanguageId language, bool chosen);

  LanguageSources m_Sources;
  std::optional<std::string> m_lproj;
  int32_t m_International = 0;
  LanguageId m_Language = 1;
  StringsTable m_Table;
};

// The 23 languages with a folder of their own, in id order.
struct LanguageFolder {
  LanguageId id;
  const char* code;
};
const std::vector<LanguageFolder>& LanguageFolders();

// The folder code of an id's own row; nullopt for 12, 10001 and unknown ids.
std::optional<std::string> LanguageFolderCode(LanguageId language);
// The folder code in use for an id: its own, else the system language's, else "en".
std::string ResolvedLanguageCode(LanguageId language, LanguageId systemLanguage);
// The id of a system language identifier.
LanguageId LanguageIdForSystemLanguage(const std::string& identifier);
