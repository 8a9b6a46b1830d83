/*
 * Checks the order of the launch steps and which statistics requests go out at a start. The first
 * test fills LaunchSteps with lambdas that note their names, then compares the list before and
 * after the event loop runs. The parameterized test runs UpInstallation and UpActive three times
 * against one Configuration and a fake that records each request and answers it at once, so what
 * an answer changed shows in the next round.
 */
#include <gtest/gtest.h>

#include <QTimer>

#include "SettingsTestSupport.h"
#include "LaunchSequence.h"
#include "PropertyList.h"
#include "ShellGuiSupport.h"

namespace {

struct FakeAnalysis : NSUserAnalysisInterface {
  void AppUploadInstall(BoolCompletion completion) override { Record("AppUploadInstall", completion); }
  void AppUploadActivate(BoolCompletion completion) override { Record("AppUploadActivate", completion); }
  void AppInstalled(BoolCompletion completion) override { Record("AppInstalled", completion); }
  void AppActive(BoolCompletion completion) override { Record("AppActive", completion); }
  // The crash requests are neither recorded nor answered.
  void AppCrash(BoolCompletion) override {}
  void AppCrashFile(const std::string&, const std::string&, BoolCompletion) override {}
  void Record(const std::string& name, const BoolCompletion& completion) {
    sent.push_back(name);
    // Answers before the request returns, so the outcome is settled once UpInstallation or
    // UpActive is back and no event loop is needed.
    completion(answer);
  }
  std::vector<std::string> sent;
  bool answer = false;
};

}  // namespace

TEST(LaunchSequence, RunsTheStepsInOrderAndTheMainWindowAfterwards) {
  // The main window step is left to the event loop, which needs an application object.
  TestApplication();
  std::vector<std::string> order;
  LaunchSteps steps;
  steps.installCrashUnit = [&] { order.push_back("crash"); };
  steps.load = [&] { order.push_back("load"); };
  // The services log as they start: after the log file is set up by `load`.
  steps.registerServices = [&] { order.push_back("services"); };
  steps.isSudoRun = [&] {
    order.push_back("rootTest");
    return false;
  };
  steps.rootRun = [&] { order.push_back("rootRun"); };
  steps.upInstallation = [&] { order.push_back("install"); };
  steps.upActive = [&] { order.push_back("active"); };
  steps.createMainWindow = [&] { order.push_back("mainWindow"); };
  steps.updateMenu = [&] { order.push_back("menu"); };
  RunLaunchSequence(steps);
  // The main window does not exist yet when the menu gets its texts.
  EXPECT_EQ(order,
            (std::vector<std::string>{"crash", "load", "services", "rootTest", "rootRun", "install", "active", "menu"}));
  // Only now does the posted main window step run.
  QApplication::processEvents();
  EXPECT_EQ(order.back(), "mainWindow");

  // With root rights there is no relaunch.
  order.clear();
  // This version does not record itself, so "rootTest" is missing from the list below although the
  // step is still asked. The missing "rootRun" is what the check is about.
  steps.isSudoRun = [&] { return true; };
  steps.createMainWindow = nullptr;
  RunLaunchSequence(steps);
  EXPECT_EQ(order, (std::vector<std::string>{"crash", "load", "services", "install", "active", "menu"}));
}

class LaunchStatisticsTest : public ::testing::TestWithParam<int> {
 protected:
  Configuration Make() {
    // The plist has to be there before the Configuration is built from it.
    WriteEdition();
    return Configuration(TestConfigurationSources(m_Defaults, m_Folder));
  }
  void WriteEdition() {
    foundation::WritePropertyListFile(
        m_Folder.file("Configuration.plist"),
        foundation::PlistValue::Dictionary({{"International", foundation::PlistValue::Integer(GetParam())}}));
  }
  TemporaryFolder m_Folder;
  foundation::NSUserDefaults m_Defaults{m_Folder.file("defaults.plist")};
};

TEST_P(LaunchStatisticsTest, RequestsGoOutUntilAcknowledged) {
  const bool international = GetParam() != 0;
  Configuration configuration = Make();
  FakeAnalysis analysis;
  UpInstallation(configuration, analysis);
  UpActive(configuration, analysis);
  // The domestic edition sends four requests, the international one only the two uploads. The
  // order counts as well, since whole lists are compared.
  const std::vector<std::string> all = international
                                           ? std::vector<std::string>{"AppUploadInstall", "AppUploadActivate"}
                                           : std::vector<std::string>{"AppInstalled", "AppUploadInstall", "AppActive",
                                                                      "AppUploadActivate"};
  EXPECT_EQ(analysis.sent, all);

  // Refused: sent again next time; acknowledged: never again (activity: not again today).
  analysis.sent.clear();
  analysis.answer = true;
  UpInstallation(configuration, analysis);
  UpActive(configuration, analysis);
  // Had the refused first round been noted as done, this list would be empty.
  EXPECT_EQ(analysis.sent, all);
  analysis.sent.clear();
  UpInstallation(configuration, analysis);
  UpActive(configuration, analysis);
  EXPECT_TRUE(analysis.sent.empty());
}

// The values go into "International": 0 runs the test for the domestic edition, 1 for the
// international one.
INSTANTIATE_TEST_SUITE_P(Editions, LaunchStatisticsTest, ::testing::Values(0, 1));
