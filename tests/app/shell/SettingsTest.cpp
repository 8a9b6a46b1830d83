/*
 * Checks how a Configuration reads, stores and migrates settings, with its defaults file, property
 * lists and cache kept in a temporary folder. The fixture tests prepare files or entries first,
 * then build a Configuration from Sources() and compare its answers with what the shared defaults
 * and the folder hold. The last test stands apart and checks how stored text is parsed as yes or
 * no.
 */
#include <gtest/gtest.h>

#include "SettingsTestSupport.h"
#include "NSStringMyExtensions.h"
#include "PropertyList.h"
#include "RecordText.h"
#include "ShellTestSupport.h"

using foundation::PlistValue;

class SettingsTest : public ::testing::Test {
 protected:
  // The sources carry a pointer to m_Defaults, so a test can inspect or change entries behind a
  // living configuration, which must not outlive the fixture.
  ConfigurationSources Sources() { return TestConfigurationSources(m_Defaults, m_Folder); }
  void WritePlist(const std::string& path, PlistValue value) {
    // A fresh folder has no cache subfolders, so the parents are made before the file is written.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // A failed ASSERT here returns from this helper only; the calling test runs on with the
    // failure recorded.
    ASSERT_TRUE(foundation::WritePropertyListFile(path, value));
  }

  // Must stay declared before m_Defaults, whose initializer asks it for a path.
  TemporaryFolder m_Folder;
  foundation::NSUserDefaults m_Defaults{m_Folder.file("defaults.plist")};
};

TEST_F(SettingsTest, FirstStartDefaults) {
  Configuration configuration(Sources());
  EXPECT_FALSE(configuration.International());
  EXPECT_TRUE(configuration.isScanOtherType());
  EXPECT_TRUE(configuration.isShowThumbnail());
  EXPECT_TRUE(configuration.isScanSaveRecord());
  EXPECT_EQ(configuration.Partner(), "0");
  EXPECT_EQ(configuration.BlockSize(), 512);
  // The expected code is the first 16 characters of the MD5 text of the fixed address, so it is
  // the same on every machine.
  EXPECT_EQ(configuration.MachineCode(), MyExtensions::md5(kTestMacAddress).substr(0, 16));
  EXPECT_FALSE(configuration.isStatInstallation());
  EXPECT_FALSE(configuration.isStatActive());
}

TEST_F(SettingsTest, OptionsPersistAsIntegersAndAbsenceMeansYes) {
  {
    Configuration configuration(Sources());
    configuration.setIsScanOtherType(false);
    configuration.setIsScanSaveRecord(false);
  }
  // A second store opened on the same file shows what reached the disk, not what m_Defaults holds
  // in memory.
  foundation::NSUserDefaults reread(m_Folder.file("defaults.plist"));
  EXPECT_EQ(reread.objectForKey("isScanOtherType"), PlistValue::Integer(0));
  // An option that was never set leaves no entry, yet reads as true below.
  EXPECT_FALSE(reread.objectExists("isShowThumbnail"));

  Configuration next(Sources());
  EXPECT_FALSE(next.isScanOtherType());
  EXPECT_TRUE(next.isShowThumbnail());
  EXPECT_FALSE(next.isScanSaveRecord());
}

TEST_F(SettingsTest, StatisticsFlagsFollowTheCalendarDay) {
  Configuration configuration(Sources());
  configuration.SaveStatInstallation();
  configuration.SaveStatActive();
  EXPECT_TRUE(configuration.isStatInstallation());
  EXPECT_FALSE(configuration.isStatNewInstallation());
  EXPECT_TRUE(configuration.isStatActive());
  EXPECT_FALSE(configuration.isStatNewActive());
  m_Defaults.setString("StatNewActive_Key", "1999/12/31");
  EXPECT_FALSE(configuration.isStatNewActive());
}

TEST_F(SettingsTest, EditionAndChannelComeFromTheirFiles) {
  WritePlist(m_Folder.file("Configuration.plist"), PlistValue::Dictionary({{"International", PlistValue::Integer(1)}}));
  WritePlist(m_Folder.file("cache/MirendaleRecovery/Partner.plist"),
             PlistValue::Dictionary({{"Partner", PlistValue::String("1024")}}));
  // No user setting changes the edition.
  m_Defaults.setBool("International", false);
  Configuration configuration(Sources());
  EXPECT_TRUE(configuration.International());
  EXPECT_EQ(configuration.Partner(), "1024");
}

TEST_F(SettingsTest, OldSettingsMigrateOnceAndOnlyTheirFileGoes) {
  WritePlist(m_Folder.file("cache/UserInfo.plist"), PlistValue::Dictionary({{"isScanOtherType", PlistValue::String("0")}}));
  WriteText(m_Folder.file("cache/MirendaleRecovery/record.plist"), "kept");
  // The two places disagree: the old file's text "0" must win over the stored 1 and end up as
  // integer 0.
  m_Defaults.setInteger("isScanOtherType", 1);
  Configuration configuration(Sources());
  EXPECT_FALSE(configuration.isScanOtherType());
  EXPECT_EQ(m_Defaults.objectForKey("isScanOtherType"), PlistValue::Integer(0));
  EXPECT_FALSE(Exists(m_Folder.file("cache/UserInfo.plist")));
  EXPECT_TRUE(Exists(m_Folder.file("cache/MirendaleRecovery/record.plist")));
}

TEST_F(SettingsTest, OldSettingsWithoutTheEntryStoreTheCurrentValue) {
  // The old file is readable but lacks the option, so the default yes is stored as 1 and the file
  // still goes.
  WritePlist(m_Folder.file("cache/UserInfo.plist"), PlistValue::Dictionary({{"Other", PlistValue::String("x")}}));
  Configuration configuration(Sources());
  EXPECT_TRUE(configuration.isScanOtherType());
  EXPECT_EQ(m_Defaults.objectForKey("isScanOtherType"), PlistValue::Integer(1));
  EXPECT_FALSE(Exists(m_Folder.file("cache/UserInfo.plist")));
}

TEST_F(SettingsTest, UnreadableOldSettingsStay) {
  WriteText(m_Folder.file("cache/UserInfo.plist"), "not a property list");
  Configuration configuration(Sources());
  EXPECT_TRUE(Exists(m_Folder.file("cache/UserInfo.plist")));
  EXPECT_FALSE(m_Defaults.objectExists("isScanOtherType"));
}

TEST(TextTruth, AsOlderVersionsStoredIt) {
  const struct {
    const char* text;
    // Numbers count by value, so " 007" is true and "+0" false; empty or unknown words are false.
    bool value;
  } cases[] = {{"1", true}, {"0", false}, {"YES", true}, {"no", false}, {"true", true}, {" 007", true},
               {"-1", true}, {"+0", false}, {"", false}, {"abc", false}};
  for (const auto& c : cases) EXPECT_EQ(record_text::ParseTruth(c.text), c.value) << c.text;
}
