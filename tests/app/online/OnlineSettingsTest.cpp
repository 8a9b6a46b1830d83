// Server addresses, keys and secrets come from the shipped settings, and a user default of the
// same name overrides them.

#include <gtest/gtest.h>

#include "OnlineTestSupport.h"
#include "UserDefaults.h"

namespace {

TEST(OnlineSettings, ShippedValuesAndOverrides) {
  const std::string shipped = SourceResources() + "/Configuration.plist";
  // Without user defaults only the shipped file speaks; these values are the baseline for the
  // comparisons below.
  const OnlineSettings settings = OnlineSettings::Read(shipped, nullptr);
  for (const std::string* address :
       {&settings.StatisticsServer, &settings.InternationalStatisticsServer, &settings.EventServer,
        &settings.FeedbackServer, &settings.UpdateServer, &settings.InternationalUpdateServer, &settings.DownloadServer,
        &settings.InternationalDownloadServer}) {
    EXPECT_TRUE(address->starts_with("http://") || address->starts_with("https://")) << *address;
  }
  EXPECT_EQ(settings.UploadPublicKey.size(), 13u);
  // The payload key has to fill the 16 bytes of an AES-128 key.
  EXPECT_EQ(settings.PayloadKey.size(), 16u);
  EXPECT_EQ(settings.FeedbackSecret.size(), 32u);
  EXPECT_EQ(settings.EventAppId, 5);
  EXPECT_EQ(settings.ApplicationsFolder, "/Applications");
  EXPECT_TRUE(settings.InternationalDownloadServer.starts_with("https://"));

  TemporaryFolder folder;
  foundation::NSUserDefaults defaults(folder.file("defaults.plist"));
  // One text and one integer are overridden, so both kinds of value are read through the defaults.
  defaults.setString("UpdateServer", "https://updates.example.org");
  defaults.setInteger("EventAppId", 9);
  const OnlineSettings overridden = OnlineSettings::Read(shipped, &defaults);
  EXPECT_EQ(overridden.UpdateServer, "https://updates.example.org");
  EXPECT_EQ(overridden.EventAppId, 9);
  EXPECT_EQ(overridden.FeedbackSecret, settings.FeedbackSecret);
  // Overriding UpdateServer must not leak into the other edition: asked for the international
  // server, UpdateServerFor still gives the shipped address.
  EXPECT_EQ(overridden.UpdateServerFor(true), settings.InternationalUpdateServer);

  // A settings file that does not exist is no error for Read; the addresses and keys checked here
  // just come out empty.
  const OnlineSettings missing = OnlineSettings::Read(folder.file("none.plist"), nullptr);
  EXPECT_TRUE(missing.StatisticsServer.empty());
  EXPECT_TRUE(missing.PayloadKey.empty());
}

}  // namespace
