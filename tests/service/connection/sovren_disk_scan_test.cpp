// The connection object: record lists and batches, scan state, the scanner choice, the deep
// scan's engine calls, the write state and the nil answers of the file requests.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ConnectionPoll.h"
#include "ProcText.h"
#include "RecordText.h"
#include "RecoveryFailure.h"
#include "RecoveryTarget.h"
#include "ResultBatch.h"
#include "SaveOwner.h"
#include "ScannerBase.h"
#include "SovrenDiskScan.h"
#include "TemporaryFolder.h"
#include "TestScanners.h"

namespace {

// Parses a batch of the form {"FileList":[...]} and gives the file names in list order. A poll
// without an answer gives an empty vector, so callers can append the result of any poll unchecked.
// Nil and an empty list look the same here; tests that care about the difference ask has_value()
// on the poll itself.
std::vector<std::string> FileNames(const std::optional<std::string>& batch) {
  std::vector<std::string> names;
  if (!batch) return names;
  const Json::Value root = record_text::ParseObject(*batch);
  for (const Json::Value& record : root["FileList"]) {
    names.push_back(NSDeletedFileModel::JsonToObj(record).FileName);
  }
  return names;
}

// Sets the name and leaves the other fields at their defaults, which is enough for tests that
// recognise a record by FileNames().
NSDeletedFileModel Named(const std::string& name) {
  NSDeletedFileModel record;
  record.FileName = name;
  return record;
}

// ---- Record lists and batches

TEST(SovrenDiskScanBatches, AnIdleObjectReportsNothingAndAnswersNoPoll) {
  auto object = SovrenDiskScan::Create(ScriptParts());
  // An object that has not scanned shows 0/0, while a scan just started shows 0/100. It is not
  // complete either: completion comes from a report, not from the absence of work.
  EXPECT_EQ(PollProgress(*object), std::make_pair(int64_t{0}, int64_t{0}));
  const PolledState state = PollState(*object);
  EXPECT_FALSE(state.complete);
  EXPECT_FALSE(state.failure.has_value());
  EXPECT_FALSE(PollDeleted(*object).has_value());
  EXPECT_FALSE(PollDeep(*object).has_value());
}

TEST(SovrenDiskScanBatches, AnEmptyListDropsTheReplyCallbackUncalled) {
  auto object = SovrenDiskScan::Create(ScriptParts());
  // The callback takes over the one shared pointer, so the watch expires exactly when the callback
  // is destroyed. Expiry right after the request shows that the object did not keep the callback
  // to answer it later, when a record turns up.
  auto alive = std::make_shared<int>(0);
  std::weak_ptr<int> watch = alive;
  bool called = false;
  object->handlerScanDeleteFile([&called, alive = std::move(alive)](std::string) { called = true; });
  EXPECT_FALSE(called);
  EXPECT_TRUE(watch.expired());
}

TEST(SovrenDiskScanBatches, RecordsAreHandedOutOnceInTheOrderReported) {
  auto object = SovrenDiskScan::Create(ScriptParts());
  // The quotes in the name have to be escaped in the record's JSON. The expected batch is put
  // together from JsonData() texts, so the records must appear in it unchanged, joined by a comma.
  const NSDeletedFileModel first = Named("a \"quoted\" name");
  const NSDeletedFileModel second = Named("b");
  object->ScanDeleteFileData(first);
  object->ScanDeleteFileData(second);
  EXPECT_EQ(PollDeleted(*object), "{\"FileList\":[" + first.JsonData() + "," + second.JsonData() + "]}");
  EXPECT_FALSE(PollDeleted(*object).has_value());

  // A list that was emptied by a poll goes on working: the next batch holds the new record and
  // none of those handed out before.
  object->ScanDeleteFileData(Named("c"));
  EXPECT_EQ(FileNames(PollDeleted(*object)), std::vector<std::string>{"c"});

  NSDeepScanFileModel deep;
  deep.Base = 1048576;
  deep.Extname = "jpg";
  // Deleted-file and deep-scan records are kept in two lists. The poll for deleted files must stay
  // without an answer here and must not use up the deep record.
  object->ScanDeepFileData(deep);
  EXPECT_FALSE(PollDeleted(*object).has_value());
  EXPECT_EQ(PollDeep(*object), BuildResultBatch({deep.JsonData()}));
  EXPECT_FALSE(PollDeep(*object).has_value());
}

TEST(SovrenDiskScanBatches, AScannerOnItsThreadDeliversEveryRecordOnceAndInOrder) {
  auto object = SovrenDiskScan::Create(ScriptParts());
  object->DeleteScan("records:250", "/mnt/v", "script", "", "");
  std::vector<std::string> names;
  ASSERT_TRUE(WaitUntil([&] {
    // The state is read before the batch. A round that sees completion then still fetches what was
    // reported before it; the other way round, records reported between the two polls could be
    // left behind when the loop ends.
    const bool complete = PollState(*object).complete;
    for (auto& name : FileNames(PollDeleted(*object))) names.push_back(std::move(name));
    return complete;
  }));
  for (auto& name : FileNames(PollDeleted(*object))) names.push_back(std::move(name));
  ASSERT_EQ(names.size(), 250u);
  for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(names[i], "records-f" + std::to_string(i));
  // The last progress stays readable after the scan has ended, here 250 of 250.
  EXPECT_EQ(PollProgress(*object), std::make_pair(int64_t{250}, int64_t{250}));
}

TEST(SovrenDiskScanBatches, ANewScanDropsRecordsNotYetFetched) {
  auto object = SovrenDiskScan::Create(ScriptParts());
  object->ScanDeleteFileData(Named("old"));
  object->ScanDeepFileData(NSDeepScanFileModel{});
  // The polls follow the request directly, ahead of the wait, so both lists have to be empty by
  // the time DeleteScan returns. A scan for deleted files clears the deep-scan list too.
  object->DeleteScan("disk9", "/mnt", "hfs", "", "");
  EXPECT_FALSE(PollDeleted(*object).has_value());
  EXPECT_FALSE(PollDeep(*object).has_value());
  ASSERT_TRUE(WaitComplete(*object));
}

// ---- Room for records

// Room for exactly ten of the script scanner's records (their names need no heap).
SovrenDiskScanParts TenRecordParts() {
  SovrenDiskScanParts parts = ScriptParts();
  // The budget counts bytes, not records. The longest name these tests produce, "records-f999",
  // has 12 characters and fits the 15 that libstdc++ keeps inside the string, so a record costs
  // its plain size. A longer name would make fewer than ten records fit.
  parts.recordBudgetBytes = 10 * sizeof(NSDeletedFileModel);
  return parts;
}

// True when the progress reaches `reported` and stays there, the scan unfinished.
bool WaitsAt(SovrenDiskScan& object, int64_t reported) {
  if (!WaitUntil([&] { return PollProgress(object).first == reported; })) return false;
  // Reaching the number proves little, since a scanner that does not wait passes through it as
  // well. Progress that has not moved 50 ms later is what shows the scanner held.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return PollProgress(object).first == reported && !PollState(object).complete;
}

TEST(SovrenDiskScanRoom, AScannerWaitsWhileItsListIsFullAndResumesWhenAPollTakesIt) {
  auto object = SovrenDiskScan::Create(TenRecordParts());
  object->DeleteScan("records:25", "/mnt/v", "script", "", "");
  ASSERT_TRUE(WaitsAt(*object, 10));
  // One poll takes the whole list and so frees the whole budget. The scanner fills it again up to
  // 20, and the polls after that fetch the rest: 10 + 10 + 5 = 25, with no gap or repeat where it
  // had waited.
  std::vector<std::string> names = FileNames(PollDeleted(*object));
  EXPECT_EQ(names.size(), 10u);
  ASSERT_TRUE(WaitsAt(*object, 20));
  ASSERT_TRUE(WaitUntil([&] {
    const bool complete = PollState(*object).complete;
    for (auto& name : FileNames(PollDeleted(*object))) names.push_back(std::move(name));
    return complete;
  }));
  for (auto& name : FileNames(PollDeleted(*object))) names.push_back(std::move(name));
  ASSERT_EQ(names.size(), 25u);
  for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(names[i], "records-f" + std::to_string(i));
}

TEST(SovrenDiskScanRoom, StopEndsTheWaitAtOnceAndDropsWhatFindsNoRoom) {
  auto object = SovrenDiskScan::Create(TenRecordParts());
  object->DeleteScan("records:1000", "/mnt/v", "script", "", "");
  ASSERT_TRUE(WaitsAt(*object, 10));
  object->ScanStop();
  ASSERT_TRUE(WaitComplete(*object));
  // The ten records listed before the stop can still be fetched. The eleventh, for which there was
  // no room, is not added when the stop ends its wait, so a single poll empties the list.
  EXPECT_EQ(FileNames(PollDeleted(*object)).size(), 10u);
  EXPECT_FALSE(PollDeleted(*object).has_value());
}

TEST(SovrenDiskScanRoom, ANewScanOrALostConnectionEndsTheWait) {
  auto object = SovrenDiskScan::Create(TenRecordParts());
  object->DeleteScan("records:1000", "/mnt/v", "script", "", "");
  ASSERT_TRUE(WaitsAt(*object, 10));
  // The old scan's thread is waiting for room that no poll will make. Unless the new request ends
  // that wait, the second scan cannot begin. The three names expected below also show that the ten
  // old records went with the old scan.
  object->DeleteScan("records:3", "/mnt/v", "script", "", "");
  ASSERT_TRUE(WaitComplete(*object));
  EXPECT_EQ(FileNames(PollDeleted(*object)), (std::vector<std::string>{"records-f0", "records-f1", "records-f2"}));

  // Nobody holds the object but its waiting scan thread: nobody will poll, and the thread ends.
  object->DeleteScan("records:1000", "/mnt/v", "script", "", "");
  ASSERT_TRUE(WaitsAt(*object, 10));
  // A weak reference, so that watching does not itself keep the object. It expires when the scan
  // thread gives up its own reference, which it can do only after leaving the wait.
  std::weak_ptr<SovrenDiskScan> watch = object;
  object.reset();
  EXPECT_TRUE(WaitUntil([&] { return watch.expired(); }));
}

// ---- Scan state

TEST(SovrenDiskScanState, ProgressAndCompletionFollowTheReports) {
  auto object = SovrenDiskScan::Create(ScriptParts());
  // The report methods are called here directly, as a scanner would call them, so the state can be
  // checked without a scan thread.
  object->ScanProgress(5, 20000, std::string("/dir"));
  EXPECT_EQ(PollProgress(*object), std::make_pair(int64_t{5}, int64_t{20000}));
  object->ScanComplete();
  PolledState state = PollState(*object);
  EXPECT_TRUE(state.complete);
  EXPECT_FALSE(state.failure.has_value());

  // Closed ahead of the request, so the scan cannot end before the polls that follow. They show a
  // new scan undoing what ScanComplete left behind: progress is back at 0/100 and complete is
  // false.
  ScriptScanner::gate().close();
  object->FormatScan("gated:1", "/mnt", "script", "", "");
  EXPECT_EQ(PollProgress(*object), std::make_pair(int64_t{0}, int64_t{100}));
  state = PollState(*object);
  EXPECT_FALSE(state.complete);
  EXPECT_FALSE(state.failure.has_value());
  // Pause and resume do not reach a file-system walk.
  object->ScanPause();
  object->ResumeScan();
  EXPECT_FALSE(PollState(*object).complete);
  ScriptScanner::gate().open();
  ASSERT_TRUE(WaitComplete(*object));
  EXPECT_EQ(FileNames(PollDeleted(*object)), std::vector<std::string>{"gated-f0"});

  // A failure also completes the scan. Clients poll for completion first and then look at the
  // text, so both have to change with the one report.
  object->ScanFailure("无法访问磁盘");
  state = PollState(*object);
  EXPECT_TRUE(state.complete);
  EXPECT_EQ(state.failure, "无法访问磁盘");
  // A scan that gives up without a text answers none, not an empty one.
  object->ScanFailure(std::nullopt);
  state = PollState(*object);
  EXPECT_TRUE(state.complete);
  EXPECT_EQ(state.failure, std::nullopt);
}

TEST(SovrenDiskScanState, StopEndsAFileSystemScanWhicheverWalkAndWhenever) {
  for (const bool formatted : {false, true}) {
    auto object = SovrenDiskScan::Create(ScriptParts());
    // Runs the same script through either walk, so that the steps below hold for FormatScan and
    // DeleteScan alike.
    auto start = [&](const std::string& script) {
      formatted ? object->FormatScan(script, "/mnt", "script", "", "")
                : object->DeleteScan(script, "/mnt", "script", "", "");
    };
    start("endless:1");
    // Progress 1 means the scanner is inside its walk, so this stop reaches a running scan. The
    // case further down covers a stop that may come before the thread has begun.
    ASSERT_TRUE(WaitUntil([&] { return PollProgress(*object).first == 1; })) << formatted;
    EXPECT_FALSE(PollState(*object).complete);
    object->ScanStop();
    ASSERT_TRUE(WaitComplete(*object)) << formatted;
    EXPECT_EQ(FileNames(PollDeleted(*object)), std::vector<std::string>{"endless-f0"});
    // A stop that comes before the scan's thread has begun still ends that scan, and only it.
    start("endless:0");
    // No wait between request and stop. Were the stop flag cleared when the thread begins rather
    // than when the scan is requested, this stop could be lost and the endless walk would not
    // complete.
    object->ScanStop();
    ASSERT_TRUE(WaitComplete(*object)) << formatted;
    // The stop must not outlast the scan it was meant for: the next one on the same object has to
    // deliver its record.
    start("records:1");
    ASSERT_TRUE(WaitComplete(*object)) << formatted;
    EXPECT_EQ(FileNames(PollDeleted(*object)), std::vector<std::string>{"records-f0"});
  }
}

TEST(SovrenDiskScanState, ANewScanStopsTheRunningOneFirst) {
  auto object = SovrenDiskScan::Create(ScriptParts());
  object->DeleteScan("endless:1", "/mnt", "script", "", "");
  ASSERT_TRUE(WaitUntil([&] { return PollProgress(*object).first == 1; }));
  // No ScanStop comes before this, so the request itself has to end the endless walk. The record
  // endless-f0, reported but not yet fetched, is dropped with its scan and missing from the names
  // below.
  object->FormatScan("records:2", "/mnt", "script", "", "");
  ASSERT_TRUE(WaitComplete(*object));
  EXPECT_EQ(FileNames(PollDeleted(*object)), (std::vector<std::string>{"records-f0", "records-f1"}));
}

TEST(SovrenDiskScanState, AScanRequestedWhileOneRunsStartsAfterItAndDropsItsReports) {
  ScriptScanner::gate().close();
  auto object = SovrenDiskScan::Create(ScriptParts());
  object->DeleteScan("gated:3", "/mnt", "script", "", "");
  // The first scan is held at the gate, so this request has to return without waiting for it. Once
  // the gate opens, the first scan's three records must not mix with the second's: two names and
  // progress 2/2 are expected, not five names or a total of 3.
  object->DeleteScan("records:2", "/mnt", "script", "", "");
  EXPECT_FALSE(PollState(*object).complete);
  ScriptScanner::gate().open();
  ASSERT_TRUE(WaitComplete(*object));
  EXPECT_EQ(FileNames(PollDeleted(*object)), (std::vector<std::string>{"records-f0", "records-f1"}));
  EXPECT_EQ(PollProgress(*object), std::make_pair(int64_t{2}, int64_t{2}));
}

TEST(SovrenDiskScanState, TheObjectLivesUntilItsScanThreadHasEnded) {
  ScriptScanner::gate().close();
  auto object = SovrenDiskScan::Create(ScriptParts());
  std::weak_ptr<SovrenDiskScan> watch = object;
  object->DeleteScan("gated:5", "/mnt", "script", "", "");
  // Gives up the test's reference while the scanner is held at the gate. From here on the scan
  // thread is what keeps the object, so the thread's reports still have somewhere to go.
  object.reset();
  EXPECT_FALSE(watch.expired());
  ScriptScanner::gate().open();
  EXPECT_TRUE(WaitUntil([&] { return watch.expired(); }));
}

// ---- Scanner choice

struct ScannerChoiceCase {
  const char* kind;
  const char* volumeType;
  const char* scanner;  // "" when no scanner takes the volume
};

// Adds nothing to the gtest base; it gives the parameterised cases a suite name of their own.
class SovrenDiskScanChoice : public testing::TestWithParam<ScannerChoiceCase> {};

TEST_P(SovrenDiskScanChoice, PicksTheScannerByExactKindAndType) {
  const ScannerChoiceCase& choice = GetParam();
  SovrenDiskScanParts parts;
  // Each scanner of this table reports one record telling how it was called: FileName holds the
  // scanner and the method, Path the arguments joined by '|'. The choice can then be read from an
  // ordinary batch.
  parts.scanners = NamingScannerTable();
  const std::string scanner = choice.scanner;
  // The NTFS scanner's formatted walk is given the device alone, while the other scanners get the
  // mount point too. That is why the expected arguments below differ for this one scanner.
  const bool deviceOnly = scanner == kNTFSScan;
  for (const bool formatted : {false, true}) {
    auto object = SovrenDiskScan::Create(parts);
    if (formatted) {
      object->FormatScan("sdb1", "/media/v", choice.kind, choice.volumeType, "FILE_TYPE_JPG");
    } else {
      object->DeleteScan("sdb1", "/media/v", choice.kind, choice.volumeType, "FILE_TYPE_JPG");
    }
    ASSERT_TRUE(WaitComplete(*object));
    const PolledState state = PollState(*object);
    const std::optional<std::string> batch = PollDeleted(*object);
    // Without a scanner the scan completes with the failure text, no batch, and progress still at
    // its start of 0/100. The loop goes on rather than returning, so the formatted walk is checked
    // as well.
    if (scanner.empty()) {
      EXPECT_EQ(state.failure, std::string(kScanFailureNoDisk));
      EXPECT_FALSE(batch.has_value());
      EXPECT_EQ(PollProgress(*object), std::make_pair(int64_t{0}, int64_t{100}));
      continue;
    }
    EXPECT_FALSE(state.failure.has_value());
    ASSERT_TRUE(batch.has_value());
    const Json::Value records = record_text::ParseObject(*batch)["FileList"];
    ASSERT_EQ(records.size(), 1u);
    const NSDeletedFileModel record = NSDeletedFileModel::JsonToObj(records[0]);
    EXPECT_EQ(record.FileName, scanner + (formatted ? ".formattedScan" : ".scan"));
    // A deleted-file walk is given the mount point twice, "sdb1|/media/v|/media/v". A formatted
    // walk gets "sdb1|/media/v", or just "sdb1" for NTFS.
    const std::string arguments = !formatted ? "sdb1|/media/v|/media/v" : (deviceOnly ? "sdb1" : "sdb1|/media/v");
    EXPECT_EQ(record.Path, arguments);
  }
}

// Kinds match by exact case, so "NTFS" and "Msdos" find no scanner. Within "msdos", the exact type
// "MS-DOS (FAT32)" selects FAT32 and the other types fall to FAT16, among them the empty one and
// "ms-dos (fat32)".
INSTANTIATE_TEST_SUITE_P(Kinds, SovrenDiskScanChoice,
                         testing::Values(ScannerChoiceCase{"ntfs", "Windows NT File System (NTFS)", kNTFSScan},
                                         ScannerChoiceCase{"exfat", "ExFAT", kEXFATScan},
                                         ScannerChoiceCase{"msdos", "MS-DOS (FAT32)", kFAT32Scan},
                                         ScannerChoiceCase{"msdos", "MS-DOS (FAT16)", kFAT16Scan},
                                         ScannerChoiceCase{"msdos", "", kFAT16Scan},
                                         ScannerChoiceCase{"msdos", "ms-dos (fat32)", kFAT16Scan},
                                         ScannerChoiceCase{"NTFS", "Windows NT File System (NTFS)", ""},
                                         ScannerChoiceCase{"Msdos", "MS-DOS (FAT32)", ""},
                                         ScannerChoiceCase{"hfs", "Mac OS Extended", ""},
                                         ScannerChoiceCase{"apfs", "APFS", ""}, ScannerChoiceCase{"", "", ""}));

// ---- Deep scan

// Records every call; its scan reports one record, then waits until it is stopped.
class RecordingEngine {
 public:
  // Static, because the object under test makes the engine itself and the test has no handle on
  // it. Allocated and not destroyed, so an engine thread that is still ending at process exit can
  // log.
  static std::vector<std::string>& calls() {
    static auto* shared = new std::vector<std::string>;
    return *shared;
  }
  static std::mutex& mutex() {
    static auto* shared = new std::mutex;
    return *shared;
  }
  // Returns the log and empties it under one lock. Tests call it first to discard what an earlier
  // test or a repeat left, then again at the end to read their own calls.
  static std::vector<std::string> takeCalls() {
    std::lock_guard lock(mutex());
    return std::exchange(calls(), {});
  }

  void init() { log("init"); }
  // Keeps a plain pointer and owns nothing: the delegate has to be set before DeepScan and must
  // live until that call has returned.
  void setDelegate(NSScanDelegate* delegate) {
    delegate_ = delegate;
    log("setDelegate");
  }
  void setIsSearching(bool value) { log("setIsSearching " + std::to_string(value)); }
  // Brackets around each type make the split visible: two types are logged as "[A][B]", while an
  // unsplit list would read "[A,B]".
  void initFileSupport(const std::vector<std::string>& types) {
    std::string joined;
    for (const auto& type : types) joined += "[" + type + "]";
    log("initFileSupport " + joined);
  }
  void SetScanBlockSize(int32_t bytes) { log("SetScanBlockSize " + std::to_string(bytes)); }
  void SetReadBlockSize(int32_t bytes) { log("SetReadBlockSize " + std::to_string(bytes)); }
  void DeepScan(const std::string& path, uint64_t start, uint64_t end, uint64_t offset) {
    log("DeepScan " + path + " " + std::to_string(start) + " " + std::to_string(end) + " " + std::to_string(offset));
    NSDeepScanFileModel record;
    record.Base = start;
    record.Extname = "jpg";
    record.VolumeName = path;
    delegate_->ScanDeepFileData(record);
    // The total reported is the length of the range, end - start, and not the end position.
    delegate_->ScanProgress(512, end - start, std::nullopt);
    while (!isStop_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    delegate_->ScanComplete();
  }
  void setIsStop(bool value) {
    // Logged before the flag is set. The scan can complete only after the flag, so a test that has
    // waited for completion finds this call in the log.
    log("setIsStop " + std::to_string(value));
    isStop_ = value;
  }
  void setIsPause(bool value) { log("setIsPause " + std::to_string(value)); }

 private:
  static void log(std::string call) {
    std::lock_guard lock(mutex());
    calls().push_back(std::move(call));
  }
  NSScanDelegate* delegate_ = nullptr;
  // Atomic, since the stop arrives on another thread than the one looping in DeepScan.
  std::atomic<bool> isStop_{false};
};

TEST(SovrenDiskScanDeep, DrivesTheEngineInOrderAndStopPauseResumeReachIt) {
  RecordingEngine::takeCalls();
  int kextLoads = 0;
  SovrenDiskScanParts parts;
  parts.makeDeepScan = DeepScanEngineEntry<RecordingEngine>();
  // Counts in a plain int that is compared straight after the request, so the hook has to have run
  // by the time DeepScan returns.
  parts.loadKext = [&] { ++kextLoads; };
  auto object = SovrenDiskScan::Create(parts);
  // The window, 8388608, becomes the read block size and the step, 512, the scan block size. The
  // last three numbers are start 4096, resume point 8192 and end 1048576; the engine takes the end
  // before the resume point, hence "4096 1048576 8192" in the expected call.
  object->DeepScan("sdc", 8388608, 512, "FILE_TYPE_JPG,FILE_TYPE_PNG", 4096, 8192, 1048576);
  EXPECT_EQ(kextLoads, 1);
  // Either still at the request's resume point out of its range, or already what the engine reported.
  const auto first = PollProgress(*object);
  EXPECT_TRUE(first == std::make_pair(int64_t{8192}, int64_t{1048576 - 4096}) ||
              first == std::make_pair(int64_t{512}, int64_t{1048576 - 4096}));
  // Waits for the engine's own report, which it sends after logging its DeepScan call. Without
  // this, the pause could be logged ahead of that call and the expected order would not be fixed.
  ASSERT_TRUE(WaitUntil([&] { return PollProgress(*object).first == 512; }));
  object->ScanPause();
  object->ResumeScan();
  EXPECT_FALSE(PollState(*object).complete);
  object->ScanStop();
  ASSERT_TRUE(WaitComplete(*object));
  // A stop is an ordinary end: complete without a failure text, with the last progress and the
  // record found so far still there to be polled.
  EXPECT_FALSE(PollState(*object).failure.has_value());
  EXPECT_EQ(PollProgress(*object), std::make_pair(int64_t{512}, int64_t{1048576 - 4096}));
  const Json::Value records = record_text::ParseObject(PollDeep(*object).value_or(""))["FileList"];
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(NSDeepScanFileModel::JsonToObj(records[0]).VolumeName, "sdc");
  EXPECT_EQ(RecordingEngine::takeCalls(),
            (std::vector<std::string>{"init", "setDelegate", "setIsSearching 1",
                                      "initFileSupport [FILE_TYPE_JPG][FILE_TYPE_PNG]", "SetScanBlockSize 512",
                                      "SetReadBlockSize 8388608", "DeepScan sdc 4096 1048576 8192", "setIsPause 1",
                                      "setIsPause 0", "setIsStop 1"}));
}

TEST(SovrenDiskScanDeep, SizesBeyond32BitsReachTheEngineAsRefusedNotCut) {
  struct SizeCase {
    int64_t window;
    int64_t step;
    std::string windowCall;
    std::string stepCall;
  };
  // 4294967808 is 2^32 + 512: cut to 32 bits it would turn into 512, a size that looks valid, so
  // it has to arrive as 0. A negative size becomes 0 too, while 2147483647, the largest 32-bit
  // signed value, passes unchanged. In every case the other size must come through untouched.
  const std::vector<SizeCase> cases = {
      {4294967808, 512, "SetReadBlockSize 0", "SetScanBlockSize 512"},
      {8388608, 4294967808, "SetReadBlockSize 8388608", "SetScanBlockSize 0"},
      {-8388608, 512, "SetReadBlockSize 0", "SetScanBlockSize 512"},
      {2147483647, 512, "SetReadBlockSize 2147483647", "SetScanBlockSize 512"},
  };
  for (const SizeCase& c : cases) {
    RecordingEngine::takeCalls();
    SovrenDiskScanParts parts;
    parts.makeDeepScan = DeepScanEngineEntry<RecordingEngine>();
    auto object = SovrenDiskScan::Create(parts);
    object->DeepScan("sdc", c.window, c.step, "FILE_TYPE_JPG", 0, 0, 1048576);
    ASSERT_TRUE(WaitUntil([&] { return PollProgress(*object).first == 512; })) << c.window;
    object->ScanStop();
    ASSERT_TRUE(WaitComplete(*object));
    const std::vector<std::string> calls = RecordingEngine::takeCalls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), c.windowCall), calls.end()) << c.window;
    EXPECT_NE(std::find(calls.begin(), calls.end(), c.stepCall), calls.end()) << c.step;
  }
}

TEST(SovrenDiskScanDeep, WithoutAnEngineTheScanFailsAtOnce) {
  auto object = SovrenDiskScan::Create(ScriptParts());
  object->DeepScan("sdc", 8388608, 512, "FILE_TYPE_JPG", 0, 0, 1048576);
  ASSERT_TRUE(WaitComplete(*object));
  EXPECT_EQ(PollState(*object).failure, std::string(kScanFailureNoDisk));
  // There is no engine to hand the stop to; the call has to cope with that and return.
  object->ScanStop();
  EXPECT_FALSE(PollDeep(*object).has_value());
}

// ---- Writing found files

struct SaveState {
  uint64_t total = 0;
  uint64_t done = 0;
  std::optional<std::string> failure;
  bool finished = false;
};

// The reply writes into a local by reference, so this relies on SaveFileHandler calling back
// before it returns. Without a call the defaults come back: 0 of 0, no failure, unfinished.
SaveState PollSave(SovrenDiskScan& object) {
  SaveState state;
  object.SaveFileHandler([&](uint64_t total, uint64_t done, std::optional<std::string> failure, bool finished) {
    state = {total, done, std::move(failure), finished};
  });
  return state;
}

// A deleted-file save is half written until the gate opens; a deep-file save ends on its own thread
// when the gate opens.
class ScriptedRecovery {
 public:
  static TestGate& gate() {
    static auto* shared = new TestGate;
    return *shared;
  }
  void SaveDeleteFile(const NSDeletedFileModel& model, const std::string& savePath, const std::string& bsdName,
                      const std::string&, const std::string& kind, const std::string&, uint64_t scanMode,
                      const RecoveryProgressHandler& progress, const RecoveryEndHandler& end) {
    // Reported before the wait at the gate, so a poll can see half the size for as long as the
    // gate is closed: 5000 of 10000 in the test below.
    progress(model.FileSize, model.FileSize / 2);
    gate().wait();
    progress(model.FileSize, model.FileSize);
    // Checks that the request's arguments arrived in their right places. One that was lost or
    // swapped turns the save into a failure, which the test sees without access to this object.
    if (savePath == "/out/" + model.FileName && bsdName == "sdb1" && kind == "exfat" && scanMode == 2) {
      end(std::nullopt);
    } else {
      end(kRecoveryOpenFailed);
    }
  }
  void SaveDeepFile(const NSDeepScanFileModel& model, const std::string&, const RecoveryProgressHandler& progress,
                    const RecoveryEndHandler& end) {
    // The size and both handlers are copied into the thread, as the references passed in may be
    // gone once SaveDeepFile has returned, which happens long before the save ends.
    std::thread([size = model.FileSize, progress, end] {
      gate().wait();
      progress(size, size / 2);
      end(kRecoveryReadFailed);
    }).detach();
  }
};

// The write runs on a thread of its own, so a poll during a long write is answered with its
// progress: a client tells a slow save from a service that hangs.
TEST(SovrenDiskScanSave, ADeletedFileSaveAnswersPollsWhileItWrites) {
  SovrenDiskScanParts parts;
  parts.makeFileRecovery = FileRecoveryEntry<ScriptedRecovery>();
  ScriptedRecovery::gate().close();
  auto object = SovrenDiskScan::Create(parts);
  std::weak_ptr<SovrenDiskScan> watch = object;
  NSDeletedFileModel record = Named("a.txt");
  record.FileSize = 10000;
  object->SaveDeleteScanFile(record.JsonData(), "/out/a.txt", "sdb1", "/m", "exfat", "ExFAT", 2);
  // The gate is still closed, so the writer cannot go on while these polls are answered. A save
  // run on the polling thread would hang here.
  ASSERT_TRUE(WaitUntil([&] { return PollSave(*object).done == 5000u; }));
  SaveState state = PollSave(*object);
  EXPECT_EQ(state.total, 10000u);
  EXPECT_FALSE(state.finished);

  ScriptedRecovery::gate().open();
  ASSERT_TRUE(WaitUntil([&] { return PollSave(*object).finished; }));
  state = PollSave(*object);
  EXPECT_EQ(state.done, 10000u);
  EXPECT_FALSE(state.failure.has_value());

  // Text that is no record must still bring the save to an end. The poll already said finished for
  // a.txt, so the request has to reset the state before it returns, or the wait below could be
  // satisfied by the old save.
  object->SaveDeleteScanFile("not json", "/out/b.txt", "sdb1", "/m", "exfat", "ExFAT", 2);
  ASSERT_TRUE(WaitUntil([&] { return PollSave(*object).finished; }));
  EXPECT_EQ(PollSave(*object).failure, std::string(kRecoveryOpenFailed));
  object.reset();
  EXPECT_TRUE(WaitUntil([&] { return watch.expired(); }));
}

TEST(SovrenDiskScanSave, ADeepFileSaveReportsFromItsThreadAndHoldsTheObject) {
  SovrenDiskScanParts parts;
  parts.makeFileRecovery = FileRecoveryEntry<ScriptedRecovery>();
  ScriptedRecovery::gate().close();
  auto object = SovrenDiskScan::Create(parts);
  std::weak_ptr<SovrenDiskScan> watch = object;
  NSDeepScanFileModel record;
  record.FileSize = 4096;
  object->SaveDeepScanFile(record.JsonData(), "/out/c.jpg");
  // The writer reports nothing before the gate opens, so a poll right after the request shows the
  // starting state.
  SaveState state = PollSave(*object);
  EXPECT_EQ(state.total, 0u);
  EXPECT_EQ(state.done, 0u);
  EXPECT_FALSE(state.failure.has_value());
  EXPECT_FALSE(state.finished);

  ScriptedRecovery::gate().open();
  ASSERT_TRUE(WaitUntil([&] { return PollSave(*object).finished; }));
  // The failure does not wipe the progress: the 2048 of 4096 bytes reported last remain beside the
  // failure text.
  state = PollSave(*object);
  EXPECT_EQ(state.total, 4096u);
  EXPECT_EQ(state.done, 2048u);
  EXPECT_EQ(state.failure, std::string(kRecoveryReadFailed));
  object.reset();
  EXPECT_TRUE(WaitUntil([&] { return watch.expired(); }));
}

// What the listener asks before it closes the connection: a scan or a save that runs on after its
// request returned keeps it.
TEST(SovrenDiskScanSave, WorkIsUnderWayWhileAScanThreadOrADeepFileSaveRuns) {
  SovrenDiskScanParts parts = ScriptParts();
  parts.makeFileRecovery = FileRecoveryEntry<ScriptedRecovery>();
  auto object = SovrenDiskScan::Create(parts);
  EXPECT_FALSE(object->WorkUnderWay());
  ScriptScanner::gate().close();
  object->DeleteScan("gated:1", "/mnt", "script", "", "");
  EXPECT_TRUE(object->WorkUnderWay());
  ScriptScanner::gate().open();
  ASSERT_TRUE(WaitComplete(*object));
  // Completion is reported from the scan thread while that thread is still running, so work may be
  // under way a moment longer. Hence a wait and not a direct check.
  EXPECT_TRUE(WaitUntil([&] { return !object->WorkUnderWay(); }));

  ScriptedRecovery::gate().close();
  NSDeepScanFileModel record;
  record.FileSize = 4096;
  // The writer's SaveDeepFile returns at once and leaves its thread waiting at the gate. The save
  // has to count as work until its end handler is called, not until the writer's call returns.
  object->SaveDeepScanFile(record.JsonData(), "/out/c.jpg");
  EXPECT_TRUE(object->WorkUnderWay());
  ScriptedRecovery::gate().open();
  EXPECT_TRUE(WaitUntil([&] { return !object->WorkUnderWay(); }));
}

TEST(SovrenDiskScanSave, WithoutRecoveryASaveEndsAtOnceWithTheNoInformationText) {
  auto object = SovrenDiskScan::Create(ScriptParts());
  for (const bool deep : {false, true}) {
    if (deep) {
      object->SaveDeepScanFile("{}", "/out/x");
    } else {
      object->SaveDeleteScanFile("{}", "/out/x", "sdb1", "/m", "msdos", "MS-DOS (FAT32)", 1);
    }
    // Polled once with no wait: with nothing to write the file, the save has to be finished before
    // the request returns, for either kind of record.
    const SaveState state = PollSave(*object);
    EXPECT_EQ(state.total, 0u);
    EXPECT_EQ(state.done, 0u);
    EXPECT_EQ(state.failure, std::string("[恢复失败] 找不到恢复相关信息"));
    EXPECT_TRUE(state.finished);
  }
}

// Each save writes half its file, then waits until the test lets one more save end; a stop ends
// the one waiting, as a writer's look at the flag does.
class OneAtATimeRecovery {
 public:
  struct Shared {
    std::mutex mutex;
    std::condition_variable changed;
    // A count and not a flag, so an Allow() given before a save has started is kept for it. The
    // last save of the test below depends on that.
    int allowed = 0;
    std::vector<std::string> started;
  };
  static Shared& shared() {
    static auto* state = new Shared;
    return *state;
  }
  static void Allow() {
    std::lock_guard lock(shared().mutex);
    ++shared().allowed;
    shared().changed.notify_all();
  }
  // The state outlives a run of the test (a repeat runs it again): each run starts afresh.
  static void Reset() {
    std::lock_guard lock(shared().mutex);
    shared().allowed = 0;
    shared().started.clear();
  }
  void SaveDeleteFile(const NSDeletedFileModel& model, const std::string&, const std::string&, const std::string&,
                      const std::string&, const std::string&, uint64_t, const RecoveryProgressHandler& progress,
                      const RecoveryEndHandler& end, const std::atomic<bool>& stop) {
    progress(model.FileSize, model.FileSize / 2);
    std::unique_lock lock(shared().mutex);
    // Noted before the wait, so the list names the saves that reached the writer, whether they
    // ended well or were stopped. A save ended while still in line does not appear. The wait that
    // follows is cut into 5 ms pieces because setting the stop flag does not notify this
    // condition.
    shared().started.push_back(model.FileName);
    while (shared().allowed == 0 && !stop) shared().changed.wait_for(lock, std::chrono::milliseconds(5));
    // Looked at before the permission is used up, so a stopped save leaves the count as it was.
    if (stop) {
      // Unlocked before the end handler runs, so that whatever the handler sets off does not find
      // this mutex held.
      lock.unlock();
      return end(kRecoveryStopped);
    }
    --shared().allowed;
    lock.unlock();
    progress(model.FileSize, model.FileSize);
    end(std::nullopt);
  }
  void SaveDeepFile(const NSDeepScanFileModel&, const std::string&, const RecoveryProgressHandler&,
                    const RecoveryEndHandler& end, const std::atomic<bool>&) {
    end(kRecoveryReadFailed);
  }
};

// Saves asked back to back on one connection are written one after another and told apart: a poll
// answers the one being written, unfinished, until the last has ended; each save with an end of its
// own is answered once, when it ends; work is under way throughout. A stop ends the one being
// written and those still waiting, which are never started.
TEST(SovrenDiskScanSave, SavesBackToBackAreToldApartAndAStopEndsThoseNotEnded) {
  OneAtATimeRecovery::Reset();
  SovrenDiskScanParts parts;
  parts.makeFileRecovery = FileRecoveryEntry<OneAtATimeRecovery>();
  auto object = SovrenDiskScan::Create(parts);
  std::mutex mutex;
  std::vector<std::string> ends;
  // Makes an end handler that notes its save's outcome under a name, such as "a 1000/1000 saved".
  // The name is copied because the handler outlives this call. A second answer for the same save
  // would add a second entry.
  auto endOf = [&](const std::string& name) -> SovrenSaveStateReply {
    return [&, name](uint64_t total, uint64_t done, std::optional<std::string> failure, bool finished) {
      std::lock_guard lock(mutex);
      ends.push_back(name + " " + std::to_string(done) + "/" + std::to_string(total) + " " + failure.value_or("saved") +
                     (finished ? "" : " unfinished"));
    };
  };
  // Copies the list under the lock, since the handlers add to it from another thread.
  auto ended = [&] {
    std::lock_guard lock(mutex);
    return ends;
  };
  NSDeletedFileModel a = Named("a.txt"), b = Named("b.txt"), c = Named("c.txt");
  a.FileSize = 1000;
  b.FileSize = 2000;
  c.FileSize = 3000;
  // Saves a and c have an end of their own and b has none, so b can be followed through polls
  // alone, and ends holds two entries once all three are over.
  object->SaveDeleteScanFileWithEnd(a.JsonData(), "/out/a.txt", "sdb1", "/m", "exfat", "ExFAT", 1, endOf("a"));
  object->SaveDeleteScanFile(b.JsonData(), "/out/b.txt", "sdb1", "/m", "exfat", "ExFAT", 1);
  object->SaveDeleteScanFileWithEnd(c.JsonData(), "/out/c.txt", "sdb1", "/m", "exfat", "ExFAT", 1, endOf("c"));
  ASSERT_TRUE(WaitUntil([&] { return PollSave(*object).done == 500u; }));
  EXPECT_FALSE(PollSave(*object).finished);
  EXPECT_TRUE(object->WorkUnderWay());

  OneAtATimeRecovery::Allow();
  ASSERT_TRUE(WaitUntil([&] { return !ended().empty(); }));
  // The first has ended; the second has not: no poll says finished in between.
  EXPECT_FALSE(PollSave(*object).finished);
  EXPECT_EQ(ended(), std::vector<std::string>{"a 1000/1000 saved"});
  // Half of b is 1000 bytes, the same figure as the whole of a, so the total has to be compared
  // too before this can be taken for b.
  ASSERT_TRUE(WaitUntil([&] { return PollSave(*object).done == 1000u && PollSave(*object).total == 2000u; }));
  EXPECT_FALSE(PollSave(*object).finished);
  EXPECT_TRUE(object->WorkUnderWay());

  // At this point b is held in the writer and c waits in line. Both have to end; c has reported no
  // progress of its own, hence "0/0" in its answer.
  object->SaveStop();
  ASSERT_TRUE(WaitUntil([&] { return ended().size() == 2; }));
  EXPECT_EQ(ended()[1], std::string("c 0/0 ") + kRecoveryStopped);
  // With the line empty, the poll finally says finished and gives the stop as the reason.
  const SaveState last = PollSave(*object);
  EXPECT_TRUE(last.finished);
  EXPECT_EQ(last.failure, std::string(kRecoveryStopped));
  EXPECT_TRUE(WaitUntil([&] { return !object->WorkUnderWay(); }));
  {
    std::lock_guard lock(OneAtATimeRecovery::shared().mutex);
    EXPECT_EQ(OneAtATimeRecovery::shared().started, (std::vector<std::string>{"a.txt", "b.txt"}));
  }

  // A stop reaches only saves asked for before it.
  NSDeletedFileModel d = Named("d.txt");
  d.FileSize = 10;
  // Given before the save is asked for; the count keeps it until d reaches the writer. Nothing is
  // left over from earlier, as a used the first permission.
  OneAtATimeRecovery::Allow();
  object->SaveDeleteScanFileWithEnd(d.JsonData(), "/out/d.txt", "sdb1", "/m", "exfat", "ExFAT", 1, endOf("d"));
  ASSERT_TRUE(WaitUntil([&] { return ended().size() == 3; }));
  EXPECT_EQ(ended()[2], "d 10/10 saved");
}

// Tells each save the user its thread writes for (SaveOwnerScope), as the targets ask it.
class OwnerTellingRecovery {
 public:
  void SaveDeleteFile(const NSDeletedFileModel&, const std::string&, const std::string&, const std::string&,
                      const std::string&, const std::string&, uint64_t, const RecoveryProgressHandler&,
                      const RecoveryEndHandler& end, const std::atomic<bool>&) {
    const auto& owner = CurrentSaveOwner();
    // Passes the owner back as the failure text, the one string a save returns to its caller:
    // "4100041:4100042", or "service" when no owner is set on the writing thread.
    end(owner ? std::to_string(owner->uid) + ":" + std::to_string(owner->gid) : "service");
  }
  void SaveDeepFile(const NSDeepScanFileModel&, const std::string&, const RecoveryProgressHandler&,
                    const RecoveryEndHandler& end, const std::atomic<bool>&) {
    end(CurrentSaveOwner() ? "user" : "service");
  }
};

// A root service writes the saves asked after SaveOwner with that user's rights, until root (0)
// is named again; the ids the kernel takes for "unchanged" name nobody.
TEST(SovrenDiskScanSave, SavesAfterSaveOwnerWriteForThatUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "a service not root takes no user from its peer";
  SovrenDiskScanParts parts;
  parts.makeFileRecovery = FileRecoveryEntry<OwnerTellingRecovery>();
  auto object = SovrenDiskScan::Create(parts);
  const auto savedFor = [&] {
    std::optional<std::string> told;
    std::atomic<bool> ended{false};
    object->SaveDeleteScanFileWithEnd(Named("a").JsonData(), "/out/a", "sdb1", "/m", "exfat", "ExFAT", 1,
                                      [&](uint64_t, uint64_t, std::optional<std::string> failure, bool) {
                                        // Stored before the atomic flag is set. The waiting thread
                                        // reads told only after it has seen the flag, so it finds
                                        // the complete string.
                                        told = failure;
                                        ended = true;
                                      });
    EXPECT_TRUE(WaitUntil([&] { return ended.load(); }));
    return told.value_or("");
  };
  EXPECT_EQ(savedFor(), "service");
  object->SaveOwner(4100041, 4100042);
  EXPECT_EQ(savedFor(), "4100041:4100042");
  // Group -1 is 4294967295 as a gid_t. This follows a valid owner on purpose: a bad pair must also
  // clear the user named before, not leave him in force.
  object->SaveOwner(4100041, static_cast<gid_t>(-1));
  EXPECT_EQ(savedFor(), "service");
  // Names the user again, so that the call with root that follows has an owner to take away.
  object->SaveOwner(4100041, 4100042);
  object->SaveOwner(0, 0);
  EXPECT_EQ(savedFor(), "service");
}

// A save that names its owner is written for that owner whatever the connection was told before
// (a socket opened anew was told nothing; one told of a user also carries the run's own copies);
// root (0) is the service's own rights, and ids that name nobody refuse the save.
TEST(SovrenDiskScanSave, ASaveThatNamesItsOwnerIsWrittenForThatOwner) {
  if (::geteuid() != 0) GTEST_SKIP() << "a service not root takes no user from its peer";
  SovrenDiskScanParts parts;
  parts.makeFileRecovery = FileRecoveryEntry<OwnerTellingRecovery>();
  auto object = SovrenDiskScan::Create(parts);
  const struct {
    std::optional<uint64_t> toldBefore;  // SaveOwner's user, its group one more
    uint64_t uid, gid;
    std::string savedFor;
  } cases[] = {
      {std::nullopt, 4100041, 4100042, "4100041:4100042"},
      {4100051, 4100041, 4100042, "4100041:4100042"},
      {4100051, 0, 0, "service"},
      {std::nullopt, 4100041, static_cast<gid_t>(-1), kRecoveryOpenFailed},
      {std::nullopt, static_cast<uid_t>(-1), 4100042, kRecoveryOpenFailed},
  };
  for (const auto& c : cases) {
    // One object serves all cases, so this also replaces the owner set by the case before. 4100051
    // is told as 4100051:4100052, a pair no case expects, so a save that followed the connection's
    // owner instead of its own would show.
    object->SaveOwner(c.toldBefore.value_or(0), c.toldBefore.value_or(0) + 1);
    std::optional<std::string> told;
    std::atomic<bool> ended{false};
    object->SaveDeleteScanFileFor(Named("a").JsonData(), "/out/a", "sdb1", "/m", "exfat", "ExFAT", 1, c.uid, c.gid,
                                  [&](uint64_t, uint64_t, std::optional<std::string> failure, bool) {
                                    told = failure;
                                    ended = true;
                                  });
    ASSERT_TRUE(WaitUntil([&] { return ended.load(); })) << c.savedFor;
    // The answer is an owner pair, "service" or the refusal text. A bad id that fell back to the
    // service's own rights would therefore read "service" and fail the case.
    EXPECT_EQ(told.value_or(""), c.savedFor) << c.uid << ":" << c.gid;
  }
}

// Writes each save's target for real and tells on which thread, as a recovery writer does.
class TargetWritingRecovery {
 public:
  static std::atomic<pid_t>& worker() {
    static std::atomic<pid_t> thread{0};
    return thread;
  }
  void SaveDeleteFile(const NSDeletedFileModel&, const std::string& savePath, const std::string&, const std::string&,
                      const std::string&, const std::string&, uint64_t, const RecoveryProgressHandler&,
                      const RecoveryEndHandler& end, const std::atomic<bool>&) {
    // The kernel's id for the thread, which is the one that names its folder under
    // /proc/self/task.
    worker() = static_cast<pid_t>(::syscall(SYS_gettid));
    CRecoveryTarget target;
    const uint8_t byte = 'x';
    // The steps stop at the first that fails, and the target's own text for that failure is what
    // the save answers.
    if (target.Create(savePath) && target.WriteAt(&byte, 1, 0) && target.Commit())
      end(std::nullopt);
    else
      end(target.FailureText());
  }
  void SaveDeepFile(const NSDeepScanFileModel&, const std::string&, const RecoveryProgressHandler&,
                    const RecoveryEndHandler& end, const std::atomic<bool>&) {
    end(kRecoveryNoInfo);
  }
};

// The file-system user id of one of this process's threads, from its status ("Uid: real effective
// saved file-system"); -1 when it cannot be read.
long FileSystemUidOf(pid_t thread) {
  // Linux keeps user ids per thread, so the thread's own status file is read; /proc/self/status
  // would show the main thread's.
  const std::optional<std::string> uids =
      ProcStatusField("/proc/self/task/" + std::to_string(thread) + "/status", "Uid");
  if (!uids) return -1;
  std::istringstream ids(*uids);
  long real = -1, effective = -1, saved = -1, fileSystem = -1;
  ids >> real >> effective >> saved >> fileSystem;
  return fileSystem;
}

// A user's saves in line one after another are all the user's, a save of the service's own after
// them is root's, and once the line is empty the worker has the service's own rights again.
TEST(SovrenDiskScanSave, AUsersSavesInLineAreTheUsersAndTheWorkerIsItsOwnAfter) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to write for a user";
  constexpr uid_t kUser = 4100061;
  TemporaryFolder scratch;
  // Opens the way through the scratch folder for kUser, who could not otherwise reach the folder
  // made for him below it.
  ASSERT_EQ(::chmod(scratch.path().c_str(), 0755), 0);
  const std::string users = scratch.file("user's");
  const std::string own = scratch.file("root's");
  ASSERT_EQ(::mkdir(users.c_str(), 0700), 0);
  ASSERT_EQ(::chown(users.c_str(), kUser, kUser), 0);
  // Belongs to root with mode 0700: if the worker kept the user's rights for save 4, it could not
  // write here. The reverse mistake, root writing in the user's folder, would succeed, and shows
  // only in the file's owner checked further down.
  ASSERT_EQ(::mkdir(own.c_str(), 0700), 0);
  SovrenDiskScanParts parts;
  parts.makeFileRecovery = FileRecoveryEntry<TargetWritingRecovery>();
  auto object = SovrenDiskScan::Create(parts);
  std::mutex mutex;
  std::vector<std::string> ends;
  const auto save = [&](const std::string& path, uint64_t uid) {
    object->SaveDeleteScanFileFor(Named("a").JsonData(), path, "sdb1", "/m", "exfat", "ExFAT", 1, uid, uid,
                                  [&, path](uint64_t, uint64_t, std::optional<std::string> failure, bool) {
                                    std::lock_guard lock(mutex);
                                    ends.push_back(path + ": " + failure.value_or("saved"));
                                  });
  };
  // Three saves for the user in a row, one for the service, then one for the user again, so the
  // line has to switch rights in both directions.
  const std::vector<std::string> paths = {users + "/1", users + "/2", users + "/3", own + "/4", users + "/5"};
  for (const std::string& path : paths) save(path, path.rfind(own, 0) == 0 ? 0 : kUser);
  ASSERT_TRUE(WaitUntil([&] {
    std::lock_guard lock(mutex);
    return ends.size() == paths.size();
  }));
  for (const std::string& end : ends) EXPECT_NE(end.find(": saved"), std::string::npos) << end;
  for (const std::string& path : paths) {
    struct stat info {};
    // lstat looks at the entry itself and would not follow a link to some other file's owner.
    ASSERT_EQ(::lstat(path.c_str(), &info), 0) << path;
    EXPECT_EQ(info.st_uid, path.rfind(own, 0) == 0 ? 0u : kUser) << path;
  }
  const pid_t worker = TargetWritingRecovery::worker();
  // The last end is told before the worker has necessarily taken its own rights back, so this
  // waits for user id 0.
  EXPECT_TRUE(WaitUntil([&] { return FileSystemUidOf(worker) == 0; })) << FileSystemUidOf(worker);
}

// A save sent with its folder's device and inode is written only into that folder: a folder
// moved away and another folder or a link put in its place is refused with its own reason and
// nothing is written anywhere; the folder moved and reached again through a link is the same
// folder. A save that names no folder (an older client's) goes where the path leads.
TEST(SovrenDiskScanSave, ASaveIsWrittenOnlyIntoTheFolderItWasSentFor) {
  enum class Now { same, otherFolder, linkToOther, linkToItself, noIdentity };
  const struct {
    const char* name;
    Now now;
    const char* told;
    const char* writtenIn;  // "sent", "other", or "" for nowhere
  } cases[] = {
      {"the same folder", Now::same, "saved", "sent"},
      {"another folder in its place", Now::otherFolder, kRecoveryFolderReplaced, ""},
      {"a link to another folder in its place", Now::linkToOther, kRecoveryFolderReplaced, ""},
      {"a link to the folder, moved", Now::linkToItself, "saved", "sent"},
      {"a save that names no folder", Now::noIdentity, "saved", "other"},
  };
  SovrenDiskScanParts parts;
  parts.makeFileRecovery = FileRecoveryEntry<TargetWritingRecovery>();
  auto object = SovrenDiskScan::Create(parts);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TemporaryFolder scratch;
    const std::string path = scratch.file("target");
    const std::string moved = scratch.file("moved");
    const std::string other = scratch.file("other");
    ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(other.c_str(), 0755), 0);
    struct stat sent {};
    // Taken before anything is moved: this device and inode are what the client saw when it chose
    // the folder, whatever stands at the path later.
    ASSERT_EQ(::stat(path.c_str(), &sent), 0);
    if (c.now != Now::same) {
      // In all cases but the first, the original folder goes to "moved" and something else takes
      // its path. The inode moves with the folder, so it can still be recognised there.
      ASSERT_EQ(::rename(path.c_str(), moved.c_str()), 0);
      // A save without identity gets the same arrangement as the replaced folder. The two cases
      // differ in the request alone: one is refused, the other is written to whatever now stands
      // at the path.
      if (c.now == Now::otherFolder || c.now == Now::noIdentity) {
        ASSERT_EQ(::rename(other.c_str(), path.c_str()), 0);
      }
      if (c.now == Now::linkToOther) {
        ASSERT_EQ(::symlink(other.c_str(), path.c_str()), 0);
      }
      if (c.now == Now::linkToItself) {
        ASSERT_EQ(::symlink(moved.c_str(), path.c_str()), 0);
      }
    }
    std::optional<std::string> told;
    std::atomic<bool> ended{false};
    auto end = [&](uint64_t, uint64_t, std::optional<std::string> failure, bool) {
      told = failure;
      ended = true;
    };
    const std::string file = path + "/a";
    if (c.now == Now::noIdentity)
      object->SaveDeleteScanFileFor(Named("a").JsonData(), file, "sdb1", "/m", "exfat", "ExFAT", 1, 0, 0, end);
    else
      object->SaveDeleteScanFileInFolder(Named("a").JsonData(), file, "sdb1", "/m", "exfat", "ExFAT", 1, 0, 0,
                                         sent.st_dev, sent.st_ino, end);
    ASSERT_TRUE(WaitUntil([&] { return ended.load(); }));
    EXPECT_EQ(told.value_or("saved"), c.told);
    // Where the file landed: in the folder the save was sent for (wherever it is now), in the other
    // folder, or nowhere; and nothing else, no part file either, in any of them.
    const std::string sentFolder = c.now == Now::same ? path : moved;
    // The other folder is found at the path if it was renamed onto it, and under its first name
    // otherwise. For the moved folder reached through a link, the file is expected in "moved" and
    // nothing in "other".
    const std::string otherFolder = c.now == Now::otherFolder || c.now == Now::noIdentity ? path : other;
    const std::string in = c.writtenIn;
    for (const auto& [folder, expected] :
         {std::pair{sentFolder, in == "sent" ? 1 : 0}, std::pair{otherFolder, in == "other" ? 1 : 0}}) {
      size_t entries = 0;
      for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        // Any entry of another name fails the case, so a part file left by a refused save would be
        // noticed even where the count is right.
        EXPECT_EQ(entry.path().filename(), "a") << folder;
        ++entries;
      }
      EXPECT_EQ(entries, static_cast<size_t>(expected)) << folder;
    }
  }
}

// ---- File requests answered with nil

TEST(SovrenDiskScanFiles, PreviewThumbnailAndDataRequestsAnswerNil) {
  auto object = SovrenDiskScan::Create(ScriptParts());
  // A plain count compared right after the last request, so the replies have to come before each
  // call returns. Unlike a poll of an empty record list, which drops its callback, these six
  // requests are answered, with nil.
  int answers = 0;
  auto image = [&](std::optional<std::vector<uint8_t>> data, std::optional<std::string> text) {
    EXPECT_FALSE(data.has_value());
    EXPECT_FALSE(text.has_value());
    ++answers;
  };
  auto data = [&](std::optional<std::vector<uint8_t>> bytes) {
    EXPECT_FALSE(bytes.has_value());
    ++answers;
  };
  const std::string deleted = Named("a.jpg").JsonData();
  const std::string deep = NSDeepScanFileModel{}.JsonData();
  object->DeleteScanFileThumbnai(deleted, "sdb1", "/m", "exfat", "ExFAT", 1, image);
  object->DeepScanFileThumbnai(deep, "a.jpg", image);
  object->DeleteScanFilePreview(deleted, "sdb1", "/m", "exfat", "ExFAT", 1, image);
  object->DeleteScanFileData(deleted, "sdb1", "/m", "exfat", "ExFAT", 1, data);
  object->DeepScanFilePreview(deep, image);
  object->DeepScanFileData(deep, data);
  EXPECT_EQ(answers, 6);
}

}  // namespace
