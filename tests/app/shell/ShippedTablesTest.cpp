// The shipped string tables against the code that looks texts up: every key the application asks
// for is in every table, and every translation fills the same placeholders in the same order.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "NSLanguage.h"

namespace {

const std::string kSourceRoot = std::string(MIRENDALE_FIXTURE_DIR) + "/../..";
const std::string kResources = kSourceRoot + "/resources/files";

// Calls whose argument at the index is a key (or holds keys, like an alert's request).
const std::map<std::string, size_t> kLookupForms = {
    {"Tr", 0},
    {"TrText", 0},
    {"TrFormat", 0},
    {"TrKey", 0},
    {"ShowRunTitle", 0},
    {"FitTextButton", 1},
    {"StartJob", 0},
    {"RunShownListChange", 0},
    {"ShowSetupAlert", 0},
};

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Skips a quoted literal starting at `at` (a quote), returning the index after it.
size_t SkipQuoted(const std::string& text, size_t at, std::string* content = nullptr) {
  const char quote = text[at];
  size_t i = at + 1;
  for (; i < text.size() && text[i] != quote; ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) {
      ++i;
      if (content) *content += text[i] == 'n' ? '\n' : text[i];
    } else if (content) {
      *content += text[i];
    }
  }
  return i + 1;
}

// The source with comments blanked out; literals kept as they are.
std::string WithoutComments(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    if (text[i] == '"' || text[i] == '\'') {
      const size_t end = SkipQuoted(text, i);
      out.append(text, i, end - i);
      i = end;
    } else if (text.compare(i, 2, "//") == 0) {
      i = text.find('\n', i);
      if (i == std::string::npos) i = text.size();
    } else if (text.compare(i, 2, "/*") == 0) {
      const size_t end = text.find("*/", i + 2);
      i = end == std::string::npos ? text.size() : end + 2;
      out += ' ';
    } else {
      out += text[i++];
    }
  }
  return out;
}

// The top-level arguments of the call whose "(" is at `open`.
std::vector<std::string> Arguments(const std::string& text, size_t open) {
  std::vector<std::string> arguments(1);
  int depth = 0;
  for (size_t i = open + 1; i < text.size();) {
    const char c = text[i];
    if (c == '"' || c == '\'') {
      const size_t end = SkipQuoted(text, i);
      arguments.back().append(text, i, end - i);
      i = end;
      continue;
    }
    if (c == '(' || c == '{' || c == '[') ++depth;
    if (c == ')' || c == '}' || c == ']') {
      if (depth == 0) break;
      --depth;
    }
    if (c == ',' && depth == 0)
      arguments.emplace_back();
    else
      arguments.back() += c;
    ++i;
  }
  return arguments;
}

std::vector<std::string> Literals(const std::string& text) {
  std::vector<std::string> literals;
  for (size_t i = 0; i < text.size();) {
    if (text[i] == '\'') {
      i = SkipQuoted(text, i);
    } else if (text[i] == '"') {
      literals.emplace_back();
      i = SkipQuoted(text, i, &literals.back());
    } else {
      ++i;
    }
  }
  return literals;
}

// Every key the application's code looks up, with the first file that uses it.
std::map<std::string, std::string> KeysUsedInCode() {
  std::map<std::string, std::string> keys;
  const std::regex call(R"(\b([A-Za-z_]\w*)\s*\()");
  for (const auto& entry : std::filesystem::recursive_directory_iterator(kSourceRoot + "/app")) {
    const auto extension = entry.path().extension();
    if (extension != ".cpp" && extension != ".h") continue;
    const std::string source = WithoutComments(ReadFile(entry.path()));
    for (auto it = std::sregex_iterator(source.begin(), source.end(), call); it != std::sregex_iterator(); ++it) {
      const auto form = kLookupForms.find((*it)[1]);
      if (form == kLookupForms.end()) continue;
      const auto arguments = Arguments(source, static_cast<size_t>(it->position() + it->length() - 1));
      if (form->second >= arguments.size()) continue;
      for (const std::string& key : Literals(arguments[form->second]))
        keys.emplace(key, entry.path().lexically_relative(kSourceRoot).string());
    }
  }
  return keys;
}

// The printf-style and numbered placeholders of a text, in order; "%%" is no placeholder.
std::vector<std::string> Placeholders(const std::string& text) {
  static const std::regex placeholder(
      R"(%%|%(?:\d+\$)?[-+ #0']*\d*(?:\.\d+)?(?:hh|h|ll|l|q|z|t|j|L)?[@dDiuUxXoOfFeEgGcCsSp]|%\d+)");
  std::vector<std::string> found;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), placeholder); it != std::sregex_iterator(); ++it)
    if (it->str() != "%%") found.push_back(it->str());
  return found;
}

std::string Joined(const std::vector<std::string>& parts) {
  std::string text;
  for (const auto& part : parts) text += part + " ";
  return text;
}

StringsTable Table(const std::string& code) {
  const auto table = ReadStringsTable(kResources + "/" + code + ".lproj/Language.strings");
  EXPECT_TRUE(table) << code;
  return table.value_or(StringsTable());
}

}  // namespace

TEST(ShippedTables, EveryLanguageFolderHasEveryEnglishKey) {
  const auto english = Table("en");
  ASSERT_FALSE(english.empty());
  for (const auto& folder : LanguageFolders()) {
    const auto table = Table(folder.code);
    for (const auto& [key, text] : english) EXPECT_TRUE(table.count(key)) << folder.code << ": " << key;
  }
  EXPECT_EQ(Table("zh-Hans").at("OutApp"), "退出");
  EXPECT_EQ(LanguageFolders().size(), 23u);
}

TEST(ShippedTables, EveryKeyTheCodeLooksUpIsInEveryTable) {
  const auto used = KeysUsedInCode();
  // The scan must see the plain calls and the keys kept in tables alike.
  for (const char* known : {"NextBt", "ExitApp", "Mode1Name", "所有类型", "图片", "Downloadfailed", "确定"})
    EXPECT_TRUE(used.count(known)) << known;
  for (const auto& folder : LanguageFolders()) {
    const auto table = Table(folder.code);
    for (const auto& [key, file] : used)
      EXPECT_TRUE(table.count(key)) << folder.code << " lacks \"" << key << "\" of " << file;
  }
}

TEST(ShippedTables, TranslationsKeepThePlaceholdersInOrder) {
  EXPECT_EQ(Placeholders("%.02f%@ %% %lld %1 %d:%lu %2$s"),
            (std::vector<std::string>{"%.02f", "%@", "%lld", "%1", "%d", "%lu", "%2$s"}));
  const auto english = Table("en");
  for (const auto& folder : LanguageFolders()) {
    for (const auto& [key, text] : Table(folder.code)) {
      const auto wanted = Placeholders(english.count(key) ? english.at(key) : key);
      EXPECT_EQ(Joined(Placeholders(text)), Joined(wanted)) << folder.code << ": " << key;
    }
  }
}

TEST(ShippedTables, TranslatedTablesHoldNoEnglishLeftOvers) {
  // A text equal to the English one is fine for names, codes and addresses, not for sentences.
  const auto english = Table("en");
  for (const auto& folder : LanguageFolders()) {
    if (std::string(folder.code) == "en") continue;
    for (const auto& [key, text] : Table(folder.code)) {
      const auto source = english.find(key);
      if (source == english.end() || source->second != text) continue;
      const bool sentence = std::regex_search(text, std::regex("[a-z]{3,} [a-z]{3,}"));
      EXPECT_FALSE(sentence) << folder.code << " still has the English text of \"" << key << "\": " << text;
    }
  }
}
