/*
 * Turns a numeric language id into a resource folder and a table of translated strings, and keeps
 * the id in the user defaults. The constructor picks the starting id from the configuration, the
 * stored value or the system's language, and setLanguage replaces it later. Both go through
 * UseLanguage, which changes the folder, the table and the stored keys together, so that lookups
 * match the current id. The free functions at the end map between ids, folder codes and system
 * identifiers.
 */
#include "NSLanguage.h"

#include "ProcessWide.h"

#include <sys/stat.h>

#include <QLocale>
#include <QStringList>
#include <cstdlib>

#include "Configuration.h"
#include "RecordText.h"
#include "ShellLog.h"
#include "StandardPaths.h"

namespace {

// Holds the resolved folder code such as "de", while the key below holds the id as decimal text;
// only the id is read back here.
constexpr char kAppLanguageKey[] = "AppLanguage";
constexpr char kLanguageKey[] = "Language_Key";

bool IsFolder(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The result has at least one part, since an empty text gives one empty string.
// LanguageIdForSystemLanguage relies on this when it takes parts[0].
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const auto at = text.find(separator, start);
    parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) return parts;
    start = at + 1;
  }
}

}  // namespace

LanguageSources LanguageSources::System() {
  LanguageSources sources;
  sources.defaults = &foundation::NSUserDefaults::standardUserDefaults();
  sources.resourceDir = foundation::ResourceDir();
  sources.configurationPlist = sources.resourceDir + "/Configuration.plist";
  // value(0) gives an empty string when the system lists no language, and that ends as id 0,
  // English.
  sources.preferredLanguage = [] { return QLocale::system().uiLanguages().value(0).toStdString(); };
  return sources;
}

NSLanguage& NSLanguage::shareInstance() {
  static ProcessWide<NSLanguage> shared;
  return shared.Get([] { return std::make_unique<NSLanguage>(LanguageSources::System()); });
}

NSLanguage::NSLanguage(LanguageSources sources) : m_Sources(std::move(sources)) {
  const auto international = InternationalFromConfigurationPlist(m_Sources.configurationPlist);
  // A flag without a value counts as false, which fixes the language to id 1 whatever was stored
  // before.
  m_International = international.value_or(false) ? 1 : 0;
  if (m_International == 0) {
    m_Language = 1;
  } else {
    const auto stored = m_Sources.defaults->stringForKey(kLanguageKey);
    m_Language = stored && !stored->empty() ? record_text::ParseInt64(*stored) : SysLanguage();
  }
  UseLanguage(m_Language, false);
  NSLog("【日志】本地系统语言编码:" + (m_Sources.preferredLanguage ? m_Sources.preferredLanguage() : std::string()));
}

void NSLanguage::setLanguage(LanguageId language) { UseLanguage(language, true); }

void NSLanguage::UseLanguage(LanguageId language, bool chosen) {
  m_Language = language;
  // With id 10001 on a "de-DE" system, the id has no folder row, the system language resolves to
  // 5, and the code becomes "de".
  const std::string code = ResolvedLanguageCode(language, SysLanguage());
  const auto store = [this, chosen](const char* key, const std::string& value) {
    if (chosen) m_Sources.defaults->setString(key, value);
    else m_Sources.defaults->setObjectWithNextChange(key, foundation::PlistValue::String(value));
  };
  store(kAppLanguageKey, code);
  const std::string folder = m_Sources.resourceDir + "/" + code + ".lproj";
  m_lproj = IsFolder(folder) ? std::optional<std::string>(folder) : std::nullopt;
  // Cleared before loading, so that no text of the previous language survives when the folder or
  // its table can't be read. Lookups then return the keys themselves.
  m_Table.clear();
  if (m_lproj) {
    if (auto table = ReadStringsTable(*m_lproj + "/Language.strings")) {
      m_Table = std::move(*table);
    } else {
      NSLog("【日志】[语言] 无法读取字符串表 " + *m_lproj + "/Language.strings");
    }
  }
  // The id is stored as chosen, not as resolved: 10001 stays 10001 and is resolved against the
  // system's language again at the next start.
  store(kLanguageKey, std::to_string(language));
  m_Sources.defaults->synchronize();
}

LanguageId NSLanguage::SysLanguage() const {
  return LanguageIdForSystemLanguage(m_Sources.preferredLanguage ? m_Sources.preferredLanguage() : std::string());
}

int64_t NSLanguage::Direction() const {
  // Ids without a folder of their own take the system's direction: 10001 on a "he" system becomes
  // 17 and gives 1.
  const LanguageId effective = LanguageFolderCode(m_Language) ? m_Language : SysLanguage();
  return effective == 7 || effective == 17 ? 1 : 0;
}

std::string NSLanguage::Localized(const std::string& key) const {
  const auto found = m_Table.find(key);
  return found == m_Table.end() ? key : found->second;
}

QString NSLanguage::Localized(const QString& key) const { return QString::fromStdString(Localized(key.toStdString())); }

const std::vector<LanguageFolder>& LanguageFolders() {
  static const std::vector<LanguageFolder> kFolders = {
      {0, "en"},  {1, "zh-Hans"}, {2, "zh-HK"}, {3, "ja"},  {4, "ko"},  {5, "de"},  {6, "ru"},  {7, "ar"},
      {8, "pt-PT"}, {9, "es"},    {10, "fr"},   {11, "id"}, {13, "el"}, {14, "cs"}, {15, "da"}, {16, "hu"},
      {17, "he"}, {18, "it"},     {19, "ro"},   {20, "nl"}, {21, "pl"}, {22, "sv"}, {23, "tr"}};
  return kFolders;
}

std::optional<std::string> LanguageFolderCode(LanguageId language) {
  for (const auto& folder : LanguageFolders()) {
    if (folder.id == language) return std::string(folder.code);
  }
  return std::nullopt;
}

std::string ResolvedLanguageCode(LanguageId language, LanguageId systemLanguage) {
  if (auto own = LanguageFolderCode(language)) return *own;
  if (systemLanguage == 0 || systemLanguage == 12) return "en";
  return LanguageFolderCode(systemLanguage).value_or("en");
}

LanguageId LanguageIdForSystemLanguage(const std::string& identifier) {
  // Chinese identifiers are compared whole, because the shortening below would drop the region
  // that separates 12 from 2.
  if (identifier == "zh" || identifier == "zh-Hans" || identifier == "zh-Hans-CN") return 1;
  if (identifier == "zh-Hant-TW") return 12;
  if (identifier == "zh-Hant-HK" || identifier == "zh-Hant-MO") return 2;
  const auto parts = Split(identifier, '-');
  // One or two parts keep only the first, so "de-AT" becomes "de" and gives 5. Three or more keep
  // two, so "ko-KR-x" becomes "ko-KR"; the rows with a region serve that case.
  const std::string shortened = parts.size() < 3 ? parts[0] : parts[0] + "-" + parts[1];
  struct Row {
    const char* identifier;
    LanguageId id;
  };
  static const Row kRows[] = {{"ja", 3},  {"jpn", 3},      {"ja-CN", 3}, {"ko", 4},    {"ko-KR", 4}, {"ko-CN", 4},
                              {"de", 5},  {"de-DE", 5},    {"ru", 6},    {"ar", 7},    {"ar-CN", 7}, {"pt", 8},
                              {"Portugal", 8}, {"pt-PT", 8}, {"es", 9},  {"fr", 10},   {"id", 11},   {"el", 13},
                              {"cs", 14}, {"da", 15},      {"hu", 16},   {"he", 17},   {"he-CN", 17}, {"it", 18},
                              {"ro", 19}, {"nl", 20},      {"pl", 21},   {"sv", 22},   {"tr", 23}};
  for (const auto& row : kRows) {
    if (shortened == row.identifier) return row.id;
  }
  // Unmatched identifiers share id 0 with English.
  return 0;
}
