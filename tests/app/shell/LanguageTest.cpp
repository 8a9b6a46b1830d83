/*
 * Checks how a language id is picked, stored and turned into texts, from the edition in
 * Configuration.plist through the user defaults to the .strings tables. The fixture writes small
 * tables into a temporary folder and gives NSLanguage its paths, its defaults and a system
 * language that a test can change. Each fixture test calls Edition() before it builds an
 * NSLanguage. Two plain tests feed the identifier mapping and the table parser directly, and the
 * last one passes counting fakes to ChangeLanguage.
 */
#include <gtest/gtest.h>

#include <set>

#include "AppDelegate.h"
#include "NSLanguage.h"
#include "PropertyList.h"
#include "ShellTestSupport.h"

using foundation::PlistValue;

class LanguageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // "Only" exists in English alone, and there is no folder for "he" or "tr"; the tests below
    // rely on these gaps.
    for (const auto& [code, text] : std::vector<std::pair<std::string, std::string>>{
             {"en", "\"NextBt\" = \"Next\";\n\"Only\" = \"English\";\n"},
             {"zh-Hans", "\"NextBt\" = \"下一步\";\n"},
             {"de", "\"NextBt\" = \"Weiter\";\n"},
             {"ar", "\"NextBt\" = \"التالي\";\n"},
             {"zh-HK", "\"NextBt\" = \"下一步 HK\";\n"}}) {
      WriteText(m_Folder.file(code + ".lproj/Language.strings"), text);
    }
  }
  // Stays void because ASSERT_TRUE needs that; a failure there leaves this helper, not the calling
  // test.
  void Edition(int international) {
    ASSERT_TRUE(foundation::WritePropertyListFile(
        m_Folder.file("Configuration.plist"),
        PlistValue::Dictionary({{"International", PlistValue::Integer(international)}})));
  }
  LanguageSources Sources() {
    LanguageSources sources;
    sources.defaults = &m_Defaults;
    sources.resourceDir = m_Folder.path();
    sources.configurationPlist = m_Folder.file("Configuration.plist");
    // Reads m_System at the time of the call, so a test can change the system language after the
    // NSLanguage is built.
    sources.preferredLanguage = [this] { return m_System; };
    return sources;
  }

  TemporaryFolder m_Folder;
  // Must be declared after m_Folder, whose path its initializer uses.
  foundation::NSUserDefaults m_Defaults{m_Folder.file("defaults.plist")};
  std::string m_System = "de-DE";
};

TEST_F(LanguageTest, DomesticEditionIsAlwaysSimplifiedChinese) {
  Edition(0);
  // A stored 5 would mean German; the domestic edition ignores it and writes 1 back over it.
  m_Defaults.setString("Language_Key", "5");
  NSLanguage language(Sources());
  EXPECT_EQ(language.Language(), 1);
  EXPECT_EQ(language.Localized("NextBt"), "下一步");
  EXPECT_EQ(m_Defaults.stringForKey("AppLanguage"), "zh-Hans");
  EXPECT_EQ(m_Defaults.stringForKey("Language_Key"), "1");
}

TEST_F(LanguageTest, InternationalFirstStartStoresTheSystemLanguageId) {
  Edition(1);
  {
    NSLanguage language(Sources());
    EXPECT_EQ(language.Language(), 5);
    EXPECT_EQ(language.Localized("NextBt"), "Weiter");
  }
  EXPECT_EQ(m_Defaults.stringForKey("Language_Key"), "5");
  m_System = "fr-FR";
  // The id stored by the first object wins over the new system language, so the result is still 5.
  NSLanguage next(Sources());
  EXPECT_EQ(next.Language(), 5);
}

TEST_F(LanguageTest, FollowingTheSystemAndFallbacks) {
  Edition(1);
  NSLanguage language(Sources());
  // 10001 and the unknown id 999 follow the system, while 0 stays English even on an Arabic
  // system. Id 12 also looks at the system: zh-Hant-HK gives "zh-HK", zh-Hant-TW gives "en".
  // Direction is 1 for "ar" and "he", even though "he" has no folder here.
  const struct {
    LanguageId id;
    std::string system;
    std::string code;
    int64_t direction;
  } cases[] = {
      {10001, "ar-SA", "ar", 1},    {7, "en-US", "ar", 1},       {17, "en-US", "he", 1},
      {10001, "he-IL", "he", 1},    {10001, "de-DE", "de", 0},   {12, "zh-Hant-HK", "zh-HK", 0},
      {12, "zh-Hant-TW", "en", 0},  {10001, "zh-Hans-HK", "en", 0}, {999, "de-DE", "de", 0},
      {0, "ar-SA", "en", 0},
  };
  for (const auto& c : cases) {
    m_System = c.system;
    language.setLanguage(c.id);
    EXPECT_EQ(m_Defaults.stringForKey("AppLanguage"), c.code) << c.id << " " << c.system;
    // The id is stored as chosen, so 10001 stays 10001 and is not replaced by the id of the
    // language it led to.
    EXPECT_EQ(m_Defaults.stringForKey("Language_Key"), std::to_string(c.id));
    EXPECT_EQ(language.Direction(), c.direction) << c.id << " " << c.system;
  }
}

TEST_F(LanguageTest, LookupYieldsTheKeyWhenTableOrFolderLacksIt) {
  Edition(1);
  NSLanguage language(Sources());
  language.setLanguage(0);
  EXPECT_EQ(language.Localized("Only"), "English");
  EXPECT_EQ(language.Localized("Missing"), "Missing");
  language.setLanguage(23);  // no "tr" folder in this resource set
  EXPECT_FALSE(language.lproj());
  // English does have "NextBt", so getting the key back shows that a missing folder does not fall
  // back to the English table.
  EXPECT_EQ(language.Localized("NextBt"), "NextBt");
}

TEST_F(LanguageTest, NonNumericStoredIdIsEnglish) {
  Edition(1);
  m_Defaults.setString("Language_Key", "Deutsch");
  NSLanguage language(Sources());
  // The system language is de-DE here, so 0 rather than 5 shows that an unreadable id does not
  // count as a first start.
  EXPECT_EQ(language.Language(), 0);
  EXPECT_EQ(language.Localized("NextBt"), "Next");
}

TEST(SystemLanguage, IdentifiersMapToIds) {
  // The language part decides before the region: ja-CN is 3 and ar-CN is 7, not Chinese. Chinese
  // needs script and region together, as zh-Hant-HK gives 2 but zh-Hans-HK gives 0.
  const struct {
    const char* identifier;
    LanguageId id;
  } cases[] = {
      {"zh", 1},       {"zh-Hans", 1},    {"zh-Hans-CN", 1}, {"zh-Hant-TW", 12}, {"zh-Hant-HK", 2},
      {"zh-Hant-MO", 2}, {"zh-Hans-HK", 0}, {"ja-JP", 3},    {"ja-CN", 3},       {"ko-KR", 4},
      {"de-DE", 5},    {"de-AT", 5},      {"ar-CN", 7},      {"pt-BR", 8},       {"Portugal", 8},
      {"he-IL", 17},   {"tr-TR", 23},     {"en-US", 0},      {"EN", 0},          {"", 0},
      {"C", 0},        {"sr-Latn-RS", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(LanguageIdForSystemLanguage(c.identifier), c.id) << c.identifier;
}

TEST(StringsTables, ParseQuotedTextsCommentsAndEscapes) {
  // Covers a leading byte order mark, both comment styles, an unquoted key, and a space before the
  // semicolon. \U00e9 must come out as the two UTF-8 bytes C3 A9.
  const auto table = ParseStringsTable(
      "\xEF\xBB\xBF/* header */\n// line comment\n\"a\" = \"1\";\nBare_key.2 = \"say \\\"hi\\\"\\n\";\n"
      "\"u\" = \"\\U00e9\\\\\";\n\"多\" = \"文字\" ;\n");
  ASSERT_TRUE(table);
  EXPECT_EQ(table->at("a"), "1");
  EXPECT_EQ(table->at("Bare_key.2"), "say \"hi\"\n");
  EXPECT_EQ(table->at("u"), "\xC3\xA9\\");
  EXPECT_EQ(table->at("多"), "文字");
  // In turn: no semicolon, no equals sign, an unclosed quote, an unclosed comment, no value, and a
  // lone surrogate. One bad entry gives no table at all.
  for (const char* bad : {"\"a\" = \"1\"", "\"a\" \"1\";", "\"a\" = \"1;", "/* open", "\"a\" = ;", "\"x\" = \"\\UD800\";"}) {
    EXPECT_FALSE(ParseStringsTable(bad)) << bad;
  }
}

namespace {

struct FakeHomeWindow : NSHomeWindowControllerInterface {
  void showWindow() override {}
  QWidget* window() override { return nullptr; }
  void QuitApp() override {}
  void QuitWithoutAsking() override {}
  void UpdateLanguage() override { ++relabelled; }
  int relabelled = 0;
};

// `loaded` lets a test play a window that is registered but not yet loaded.
struct FakeSmallWindow : SmallWindowInterface {
  void Show(QWidget*) override {}
  bool isWindowLoaded() const override { return loaded; }
  void UpdateLanguage() override { ++relabelled; }
  bool loaded = false;
  int relabelled = 0;
};

}  // namespace

TEST_F(LanguageTest, ChangingTheLanguageRelabelsWhatExists) {
  Edition(1);
  NSLanguage language(Sources());
  ShellServices services;
  auto update = std::make_shared<FakeSmallWindow>();
  services.checkUpdateWindow = update;
  int menus = 0;
  // Before the main window exists.
  ChangeLanguage(language, 1, services, nullptr, [&] { ++menus; });
  EXPECT_EQ(language.Localized("NextBt"), "下一步");
  EXPECT_EQ(update->relabelled, 0);
  EXPECT_EQ(menus, 1);

  FakeHomeWindow home;
  update->loaded = true;
  ChangeLanguage(language, 5, services, &home, nullptr);
  EXPECT_EQ(home.relabelled, 1);
  // One, not two: the first change found the window not loaded and left it alone.
  EXPECT_EQ(update->relabelled, 1);
  EXPECT_EQ(language.Localized("NextBt"), "Weiter");
}
