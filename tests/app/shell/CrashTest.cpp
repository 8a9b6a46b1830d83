/*
 * Follows a crash from the signal to the report made at the next start. A child process enables
 * the reporter and dies of a real signal; the parent then plays the next start, which reads the
 * record the child left on disk, logs it, hands it to the analysis services and removes it. Only
 * files and the exit status cross from child to parent, because the child's memory is lost with
 * it. The two fakes note what the handling passes on, so the tests can tell the domestic path,
 * with upload and count, from the international one.
 */
#include <gtest/gtest.h>

#include <sys/mman.h>

#include <csignal>
#include <ctime>

#include "AppDelegate.h"
#include "MountedVolume.h"
#include "ReadDevices.h"
#include "ShellTestSupport.h"

namespace {

struct FakeUserAction : UserActionAnalysisInterface {
  void EventAction(uint32_t) override {}
  void ErrorAction(const std::string& text, bool asynch) override {
    errors.push_back(text);
    asynchronous = asynch;
  }
  std::vector<std::string> errors;
  // Starts as true, so that finding false later proves a call that asked for it.
  bool asynchronous = true;
};

struct FakeUserAnalysis : NSUserAnalysisInterface {
  void AppUploadInstall(BoolCompletion) override {}
  void AppUploadActivate(BoolCompletion) override {}
  void AppInstalled(BoolCompletion) override {}
  void AppActive(BoolCompletion) override {}
  void AppCrash(BoolCompletion completion) override {
    ++crashCounts;
    // Notes whether the caller passed an empty function. It starts as false, so true also shows
    // that the call was made.
    emptyCompletion = !completion;
  }
  void AppCrashFile(const std::string& fileName, const std::string& filePath, BoolCompletion handler) override {
    uploads.push_back({fileName, filePath});
    // Answers at once, inside the call, so whatever follows from the upload's answer is done
    // before the handling returns. uploadAnswer must therefore be set beforehand.
    handler(uploadAnswer);
  }
  std::vector<std::pair<std::string, std::string>> uploads;
  bool uploadAnswer = true;
  int crashCounts = 0;
  bool emptyCompletion = false;
};

// A store into a page without access rights: a real fault, out of the sanitizers' sight.
__attribute__((noinline, no_sanitize("address", "undefined"))) void WriteToProtectedPage() {
  // The page is mapped but grants no access, so the store raises SIGSEGV with code SEGV_ACCERR; an
  // address that is not mapped would give SEGV_MAPERR and miss the logged text that the first test
  // expects.
  void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  // An ordinary exit, which Crash then reports as a child not ended by a signal.
  if (page == MAP_FAILED) _exit(3);
  *static_cast<volatile int*>(page) = 1;
}

}  // namespace

class CrashTest : public ::testing::Test {
 protected:
  // Leaves a pending record as a crashed run would. SIGSEGV comes from a real fault, other signals
  // from raise. The child must still die of the same signal after the record is written, so the
  // reporter may not swallow it.
  void Crash(int signal) {
    const int status = RunInChild([&] {
      std::string error;
      if (!m_Reporter.enableCrashReporter("3.0.0", error)) _exit(2);
      if (signal == SIGSEGV) WriteToProtectedPage();
      raise(signal);
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), signal);
  }
  // The files made for the upload.
  std::vector<std::string> CrashFiles() {
    std::vector<std::string> files;
    std::error_code error;
    // With an error code the iterator of a missing folder is simply empty instead of throwing; the
    // tests that expect no files depend on this.
    for (const auto& entry : std::filesystem::directory_iterator(m_Folder.file("upload"), error)) {
      if (entry.path().extension() == ".crash") files.push_back(entry.path());
    }
    return files;
  }
  // Plays the next start and answers what it wrote to stderr, where the log lines go. The argument
  // chooses the edition.
  std::string Handle(bool international) {
    testing::internal::CaptureStderr();
    HandlePendingCrashReport(m_Reporter, m_Folder.file("upload"), [international] { return international; }, m_Services);
    return testing::internal::GetCapturedStderr();
  }

  // Declared before the reporter, whose folder lies inside it: members are built in this order and
  // destroyed in reverse.
  TemporaryFolder m_Folder;
  CrashReporter m_Reporter{m_Folder.file("reporter")};
  ShellServices m_Services;
  // The tests keep their own pointers to the fakes that the services share, so they can read them
  // after the handling.
  std::shared_ptr<FakeUserAction> m_UserAction = std::make_shared<FakeUserAction>();
  std::shared_ptr<FakeUserAnalysis> m_UserAnalysis = std::make_shared<FakeUserAnalysis>();

  void SetUp() override {
    m_Services.userActionAnalysis = m_UserAction;
    m_Services.userAnalysis = m_UserAnalysis;
  }
};

TEST_F(CrashTest, CrashLeavesAReportThatTheNextStartLogsKeepsReportsAndRemoves) {
  Crash(SIGSEGV);
  ASSERT_TRUE(m_Reporter.hasPendingCrashReport());

  const std::string log = Handle(false);
  EXPECT_NE(log.find("[AppDelegate+Crash] Crashed on "), std::string::npos) << log;
  EXPECT_NE(log.find("[AppDelegate+Crash] Crashed with signal SIGSEGV (code SEGV_ACCERR, address="), std::string::npos)
      << log;
  EXPECT_NE(log.find("[AppDelegate+Crash] log path not exist ,create file "), std::string::npos);
  EXPECT_FALSE(m_Reporter.hasPendingCrashReport());

  // The report's text is a line of the log, like every other line of the start.
  EXPECT_NE(log.find("[AppDelegate+Crash] Report:\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Exception Type:        SIGSEGV"), std::string::npos) << log;
  EXPECT_NE(log.find("Thread 0 Crashed:\n0   "), std::string::npos) << log;
  const auto files = CrashFiles();
  ASSERT_EQ(files.size(), 1u);
  const std::string text = ReadText(files[0]);
  // The log, the upload file and the error report must all carry the same text.
  EXPECT_NE(log.find(text), std::string::npos);
  ASSERT_EQ(m_UserAction->errors.size(), 1u);
  EXPECT_EQ(m_UserAction->errors[0], text);
  EXPECT_FALSE(m_UserAction->asynchronous);
  // Domestic edition: the file is uploaded and, once accepted, the crash counted.
  ASSERT_EQ(m_UserAnalysis->uploads.size(), 1u);
  EXPECT_EQ(m_UserAnalysis->uploads[0].second, files[0]);
  EXPECT_EQ(m_UserAnalysis->crashCounts, 1);
  EXPECT_TRUE(m_UserAnalysis->emptyCompletion);

  // Handled once only.
  Handle(false);
  // The first handling removed the record, so the second finds nothing and the count stays at 1.
  EXPECT_EQ(m_UserAction->errors.size(), 1u);
}

TEST_F(CrashTest, UploadIsNamedAfterTheMomentOfHandling) {
  Crash(SIGABRT);
  // The name comes from the clock when the report is handled, not from the crash. The second may
  // change during the call, so the names for the moments before and after are both accepted.
  const time_t before = time(nullptr);
  Handle(false);
  const time_t after = time(nullptr);
  const auto files = CrashFiles();
  ASSERT_EQ(files.size(), 1u);
  const std::string name = std::filesystem::path(files[0]).filename();
  EXPECT_TRUE(name == CrashFileName(before) || name == CrashFileName(after)) << name;
}

TEST_F(CrashTest, InternationalEditionOnlyReportsAnError) {
  Crash(SIGABRT);
  const std::string log = Handle(true);
  EXPECT_NE(log.find("Exception Type:        SIGABRT"), std::string::npos) << log;
  EXPECT_TRUE(CrashFiles().empty());
  EXPECT_EQ(m_UserAction->errors.size(), 1u);
  EXPECT_TRUE(m_UserAnalysis->uploads.empty());
  EXPECT_EQ(m_UserAnalysis->crashCounts, 0);
}

TEST_F(CrashTest, RejectedUploadIsNotCounted) {
  Crash(SIGFPE);
  // The file is still offered for upload; only the count depends on the answer.
  m_UserAnalysis->uploadAnswer = false;
  const std::string log = Handle(false);
  EXPECT_NE(log.find("Crashed with signal SIGFPE"), std::string::npos) << log;
  EXPECT_EQ(m_UserAnalysis->uploads.size(), 1u);
  EXPECT_EQ(m_UserAnalysis->crashCounts, 0);
}

TEST_F(CrashTest, UnparsableRecordIsLoggedAndPurged) {
  // A record that cannot be parsed has to be removed as well, or each later start would meet it
  // again.
  WriteText(m_Reporter.PendingPath(), "garbage");
  const std::string log = Handle(false);
  EXPECT_NE(log.find("Could not parse crash report"), std::string::npos);
  EXPECT_FALSE(m_Reporter.hasPendingCrashReport());
  EXPECT_TRUE(CrashFiles().empty());
  EXPECT_TRUE(m_UserAction->errors.empty());
}

TEST_F(CrashTest, UnwritableUploadFolderStillReports) {
  Crash(SIGILL);
  // A plain file at the folder's path makes creating the folder fail. Neither the error report nor
  // the removal of the record may depend on the upload file.
  WriteText(m_Folder.file("upload"), "a file where the folder should go");
  Handle(false);
  EXPECT_EQ(m_UserAction->errors.size(), 1u);
  EXPECT_FALSE(m_Reporter.hasPendingCrashReport());
}

TEST_F(CrashTest, InstallingHandlesThePendingRecordFirst) {
  Crash(SIGBUS);
  // Installing changes how this process treats signals, so it is done in a child. Its exit code
  // tells whether the old record was still pending; the upload file is checked on disk, since the
  // child's changes to the fakes are not seen here.
  const int status = RunInChild([&] {
    InstallCrashCapture(m_Reporter, "3.0.0", m_Folder.file("upload"), [] { return false; }, m_Services);
    _exit(m_Reporter.hasPendingCrashReport() ? 1 : 0);
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(CrashFiles().size(), 1u);
}

TEST(CrashRecord, ParsesItsFieldsAndRefusesOthers) {
  const auto report = ParseCrashReport(
      "MirendaleCrashRecord 1\nTimestamp: 1709647629\nProcess: MirendaleRecovery [42]\nVersion: 3.0.0\n"
      "Signal: SIGSEGV\nCode: SEGV_ACCERR\nAddress: 0xdeadbeef\nBacktrace:\nframe one\nframe two\n");
  ASSERT_TRUE(report);
  EXPECT_EQ(report->timestamp, 1709647629);
  EXPECT_EQ(report->process, "MirendaleRecovery [42]");
  EXPECT_EQ(report->signalCode, "SEGV_ACCERR");
  EXPECT_EQ(report->faultAddress, 0xdeadbeefu);
  EXPECT_EQ(report->backtrace, "frame one\nframe two\n");
  // Frames are numbered from 0, so the second line gets 1.
  EXPECT_NE(FormatCrashReport(*report).find("1   frame two"), std::string::npos);
  EXPECT_FALSE(ParseCrashReport(""));
  // A record needs its timestamp, and the next case shows that the timestamp must be a number.
  EXPECT_FALSE(ParseCrashReport("MirendaleCrashRecord 1\nSignal: SIGSEGV\n"));
  EXPECT_FALSE(ParseCrashReport("MirendaleCrashRecord 1\nTimestamp: x\nSignal: SIGSEGV\n"));
}

// The folder of the pending record is made by the crash that writes it, not by the start.
TEST_F(CrashTest, OnlyACrashMakesTheReportFolder) {
  const std::string folder = m_Folder.file("cache/Mirendale/CrashReporter");
  CrashReporter reporter(folder);
  const int status = RunInChild([&] {
    std::string error;
    if (!reporter.enableCrashReporter("3.0.0", error)) _exit(2);
    // Looks for the topmost folder, so creating any part of the path while enabling is noticed.
    // Codes 2 and 4 are ordinary exits and fail the signal check below.
    if (std::filesystem::exists(m_Folder.file("cache"))) _exit(4);
    raise(SIGABRT);
  });
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_TRUE(reporter.hasPendingCrashReport());
  EXPECT_EQ(reporter.PendingPath(), folder + "/pending.crashrecord");
}

// A crash while the report folder's volume is read, or before any disk is read, leaves its record
// in the stand-in, and the next start finds it there; nothing is written onto the volume.
TEST_F(CrashTest, ACrashWhileTheFolderIsOnADeviceReadWritesTheStandIn) {
  MountedVolume volume(MountedVolume::Kind::Ext4);
  if (!volume.Skip().empty()) GTEST_SKIP() << volume.Skip();
  for (const bool read : {true, false}) {
    // A new runtime folder for each round, so the record of the first cannot pass for that of the
    // second.
    TemporaryFolder runtime;
    const std::string standIn = runtime.file("Mirendale/Cache/CrashReporter");
    CrashReporter reporter(volume.Path() + "/cache/Mirendale/CrashReporter", standIn);
    const MountedVolume::Listing before = volume.List();
    const int status = RunInChild([&] {
      std::string error;
      if (!reporter.enableCrashReporter("3.0.0", error)) _exit(2);
      // The read is noted after the reporter was enabled, so a read that begins later must count
      // too. The note is made in the child alone; the parent has to find the record without it.
      if (read) foundation::NoteDeviceRead(volume.Device());
      raise(SIGABRT);
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << read << ": " << status;
    // The listing is compared with the one taken before the child ran, so even an empty folder
    // left on the volume would show.
    EXPECT_EQ(volume.List(), before) << read;
    EXPECT_EQ(reporter.PendingPath(), standIn + "/pending.crashrecord") << read;
    std::string error;
    const auto record = reporter.loadPendingCrashReport(error);
    ASSERT_TRUE(record) << read << ": " << error;
    EXPECT_TRUE(ParseCrashReport(*record)) << read;
  }
}
