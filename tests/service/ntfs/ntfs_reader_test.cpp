// The NTFS reader on synthetic records: fix-ups, data runs, resident and non-resident reads,
// single-field corruptions, and bounded index and parent walks.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "CFileRecord.h"
#include "CNTFSVolume.h"
#include "NTFSDataRun.h"
#include "NTFSImageBuilder.h"
#include "NTFSIndex.h"
#include "NTFSLayout.h"
#include "NSDeletedFileModel.h"
#include "NSRecoverFileNTFS.h"
#include "RecordingDelegate.h"
#include "ScanNTFS.h"

using namespace ntfstest;
namespace fs = std::filesystem;

namespace {

// The i >> 9 term makes sectors differ: i * 7 alone repeats every 256 bytes, so byte 512 would
// equal byte 0, but here it is seed + 1. A read that swaps or repeats neighbouring sectors
// therefore fails the comparison.
std::vector<uint8_t> Pattern(size_t size, uint8_t seed) {
  std::vector<uint8_t> data(size);
  for (size_t i = 0; i < size; ++i) data[i] = uint8_t(seed + i * 7 + (i >> 9));
  return data;
}

// Low byte first, as NTFS stores its numbers. The caller keeps off + 1 inside the buffer; nothing
// is checked here.
void Put16(std::vector<uint8_t>& b, size_t off, uint16_t v) {
  b[off] = uint8_t(v);
  b[off + 1] = uint8_t(v >> 8);
}

// Records of the synthetic volume used below.
enum : uint64_t {
  kResidentFile = 16,
  kRunsFile = 17,
  kOutsideFile = 18,
  kLoopFolder = 19,
  kCycleA = 20,
  kCycleB = 21,
  kCycleFile = 22,
  kCompressedFile = 23,
  // Files whose $DATA lives in extension records named by an attribute list.
  kSplitFile = 24,         // two pieces, in records 25 and 26
  kReusedPieceFile = 27,   // deleted; record 28 now belongs to another file
  kGapFile = 29,           // live; its second piece (record 31) belongs to another file
  kDeletedSplitFile = 32,  // deleted; record 33 freed with it (sequence numbers one on)
  kThreeWayFile = 35,      // three stretches, in records 36 to 38
  kBadSecurityFile = 42,   // deleted; its $SECURITY_DESCRIPTOR's value offset points past it
};
// Packs a file reference: the record number in the low 48 bits, the sequence number in the top 16.
// Ref(26, 1) is 0x000100000000001A.
constexpr uint64_t Ref(uint64_t record, uint16_t sequence) { return record | (uint64_t(sequence) << 48); }
constexpr uint64_t kTotalClusters = 256;
// Four clusters of which the last lacks 100 bytes, so a reader that rounds up to whole clusters
// returns too much.
constexpr uint64_t kRunsSize = 4 * kCluster - 100;

class SyntheticVolume : public ::testing::Test {
 protected:
  // Builds one image for the whole suite; SetUp then opens a fresh volume on it for each test.
  // RecordCorruption derives from this class and is a suite of its own, so the image is built
  // again for it under the same path. The static buffers are assigned, not appended to, which
  // keeps a second run correct.
  static void SetUpTestSuite() {
    dir_ = fs::temp_directory_path() / ("mirendale-ntfs-reader-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    // The tests name the device just "synthetic.img", so this directory has to be set before the
    // first volume is opened.
    setenv("MIRENDALE_DEVICE_DIR", dir_.c_str(), 1);
    NTFSImageBuilder image((dir_ / "synthetic.img").string(), kTotalClusters, 64);
    const uint64_t t = NtTime(1700000000);

    // Filled before ResidentRecord() is called, because that helper copies resident_ into the
    // record it builds.
    resident_ = Pattern(300, 1);
    image.WriteRecord(kResidentFile, ResidentRecord().Build());

    // Two clusters, one sparse cluster, one more cluster; the last is partly used.
    uint64_t a = image.Allocate(2, false), b = image.Allocate(1, true);
    runsData_ = Pattern(kRunsSize, 9);
    // A sparse cluster has no place on disk and reads as zeros, so the expected bytes of the third
    // cluster are cleared. Nothing is written to the image for it.
    std::fill(runsData_.begin() + 2 * kCluster, runsData_.begin() + 3 * kCluster, 0);
    image.WriteAt(a * kCluster, {runsData_.begin(), runsData_.begin() + 2 * kCluster});
    image.WriteAt(b * kCluster, {runsData_.begin() + 3 * kCluster, runsData_.end()});
    image.WriteRecord(kRunsFile, RunsRecord(a, b).Build());

    // The run starts at cluster 255, the last of the 256, and claims four, so clusters 256 to 258
    // lie outside the volume.
    image.WriteRecord(kOutsideFile, MFTRecordBuilder()
                                        .StdInfo(t)
                                        .FileName(5, u"outside.bin")
                                        .NonResidentData({{int64_t(kTotalClusters - 1), 4}}, 4 * kCluster)
                                        .Build());

    // A folder whose only index block names itself as its sub-node.
    uint64_t block = image.Allocate(1, true);
    image.WriteAt(block * kCluster, IndexBlock({IndexEntry(0, u"", true, 0)}, 0));
    // The root's only entry also leads to sub-node 0, so a search goes from the root to block 0
    // and from there to block 0 again.
    image.WriteRecord(kLoopFolder, MFTRecordBuilder(0x0003)
                                       .StdInfo(t)
                                       .FileName(5, u"loop", 1, 0x10000000)
                                       .IndexRoot({IndexEntry(0, u"", true, 0)}, true)
                                       .IndexAllocation({{int64_t(block), 1}}, kCluster)
                                       .Build());

    // Two folders that are each other's parent, and a file inside them.
    image.WriteRecord(kCycleA, MFTRecordBuilder(0x0003).StdInfo(t).FileName(kCycleB, u"A").Build());
    image.WriteRecord(kCycleB, MFTRecordBuilder(0x0003).StdInfo(t).FileName(kCycleA, u"B").Build());
    // Flags of 0 leave out the in-use bit, which makes this a deleted file for the scan. Its
    // parent is A, so the walk upwards enters the cycle at A.
    image.WriteRecord(
        kCycleFile,
        MFTRecordBuilder(0x0000).StdInfo(t).FileName(kCycleA, u"cycle.txt").ResidentData(Pattern(40, 3)).Build());
    // 0x0800 is the compressed file attribute. The ten data bytes are resident and plain, so the
    // flag alone has to cause the refusal.
    image.WriteRecord(
        kCompressedFile,
        MFTRecordBuilder().StdInfo(t, 0x0800).FileName(5, u"packed.txt").ResidentData(Pattern(10, 4)).Build());
    // Split streams: four clusters in two pieces of two.
    splitData_ = Pattern(4 * kCluster - 10, 21);
    // Allocates count clusters, fills them from data starting at byte `from`, and returns the
    // first cluster. The end is clamped to the data: for the second half, from + 2 * kCluster is 4
    // * kCluster, but splitData_ stops 10 bytes earlier, so only the bytes that exist are copied.
    auto writeClusters = [&](uint64_t count, const std::vector<uint8_t>& data, size_t from) {
      uint64_t first = image.Allocate(count, true);
      const size_t end = std::min(data.size(), from + count * kCluster);
      image.WriteAt(first * kCluster, {data.begin() + long(from), data.begin() + long(end)});
      return int64_t(first);
    };
    const int64_t head = writeClusters(2, splitData_, 0), tail = writeClusters(2, splitData_, 2 * kCluster);
    const int64_t other = writeClusters(1, Pattern(kCluster, 99), 0);
    // Builds a base record that has no $DATA itself, only an attribute list saying which record
    // holds the piece at cluster 0 and which the piece at cluster 2. A second reference of 0
    // leaves a list with one entry.
    auto base = [&](uint16_t flags, uint16_t sequence, const std::u16string& name, uint64_t first, uint64_t second) {
      std::vector<MFTRecordBuilder::ListEntry> list = {{0x80, 0, first}};
      if (second != 0) list.push_back({0x80, 2, second});
      return MFTRecordBuilder(flags).Sequence(sequence).StdInfo(t).FileName(5, name).AttributeList(list).Build();
    };
    // Builds an extension record with two clusters of the stream. Only the piece that starts at
    // cluster 0 carries the stream size, as in NTFS, so a reader must take the size from that one
    // and not from whichever record it meets first.
    auto piece = [&](uint16_t flags, uint16_t sequence, uint64_t baseRef, int64_t lcn, uint64_t firstVCN) {
      return MFTRecordBuilder(flags)
          .Sequence(sequence)
          .BaseRecord(baseRef)
          .DataPiece({{lcn, 2}}, firstVCN, firstVCN == 0 ? splitData_.size() : 0)
          .Build();
    };
    // The start of the stream is in record 26 and the end in record 25. Joining the pieces by
    // record number would swap the halves.
    image.WriteRecord(kSplitFile, base(0x0001, 1, u"split.bin", Ref(26, 1), Ref(25, 1)));
    image.WriteRecord(25, piece(0x0001, 1, Ref(kSplitFile, 1), tail, 2));
    image.WriteRecord(26, piece(0x0001, 1, Ref(kSplitFile, 1), head, 0));
    image.WriteRecord(kReusedPieceFile, base(0x0000, 2, u"reused.bin", Ref(28, 1), 0));
    // The list asks for record 28 at sequence 1, but the record is now at sequence 2 and names
    // record 40 as its base. Its cluster holds a different pattern, so handing it out would show
    // in the data.
    image.WriteRecord(
        28, MFTRecordBuilder().Sequence(2).BaseRecord(Ref(40, 1)).DataPiece({{other, 1}}, 0, kCluster).Build());
    image.WriteRecord(kGapFile, base(0x0001, 1, u"gap.bin", Ref(30, 1), Ref(31, 1)));
    image.WriteRecord(30, piece(0x0001, 1, Ref(kGapFile, 1), head, 0));
    // The sequence number matches the list here. Only the base reference, record 41 instead of 29,
    // shows that the piece belongs to another file.
    image.WriteRecord(31, piece(0x0001, 1, Ref(41, 1), tail, 2));
    image.WriteRecord(kDeletedSplitFile, base(0x0000, 2, u"deleted-split.bin", Ref(33, 1), Ref(34, 1)));
    // Like record 28, this piece is one sequence number ahead of the list, but it still names
    // record 32 at sequence 1 as its base. That is what lets it be accepted where record 28 is
    // refused.
    image.WriteRecord(33, piece(0x0000, 2, Ref(kDeletedSplitFile, 1), head, 0));
    image.WriteRecord(34, piece(0x0000, 2, Ref(kDeletedSplitFile, 1), tail, 2));
    // The first stretch listed first: the later two are joined behind it in turn.
    image.WriteRecord(kThreeWayFile,
                      MFTRecordBuilder()
                          .StdInfo(t)
                          .FileName(5, u"three-way.bin")
                          .AttributeList({{0x80, 0, Ref(36, 1)}, {0x80, 2, Ref(37, 1)}, {0x80, 3, Ref(38, 1)}})
                          .Build());
    image.WriteRecord(36, piece(0x0001, 1, Ref(kThreeWayFile, 1), head, 0));
    // Cluster 2 of the stream goes to record 37 at tail, cluster 3 to record 38 at tail + 1. Both
    // share the clusters of the split file's second half, so this file too must read back as
    // splitData_.
    for (uint64_t vcn : {2, 3}) {
      image.WriteRecord(
          35 + vcn,
          MFTRecordBuilder().BaseRecord(Ref(kThreeWayFile, 1)).DataPiece({{tail + int64_t(vcn) - 2, 1}}, vcn).Build());
    }
    // An attribute the scan never reads, with a header that does not hold together, before
    // the $DATA that does.
    securedData_ = Pattern(2 * kCluster - 30, 77);
    const int64_t secured = writeClusters(2, securedData_, 0);
    MFTRecordBuilder securedBuilder(0x0000);
    // This becomes attribute 2, after the standard information and the name; the AttrOffset(2)
    // call below depends on that order.
    securedBuilder.StdInfo(t).FileName(5, u"secured.bin").Resident(0x50, Pattern(40, 5));
    securedBuilder.NonResidentData({{secured, 2}}, securedData_.size());
    std::vector<uint8_t> securedRecord = securedBuilder.Build();
    // Offset 0x14 of a resident attribute header holds the value offset. 0x3F0 is 1008, far beyond
    // the end of an attribute with a 40-byte value.
    Put16(securedRecord, securedBuilder.AttrOffset(2) + 0x14, 0x3F0);
    image.WriteRecord(kBadSecurityFile, securedRecord);
    image.Finish();
    ASSERT_TRUE(image.ok());
  }
  // Also removes what the tests saved under dir_, so a later suite starts without leftover
  // targets.
  static void TearDownTestSuite() { fs::remove_all(dir_); }

  // Returns the builder instead of the bytes, since RecordCorruption needs AttrOffset as well. The
  // order is part of the contract with its table: attribute 0 is the standard information, 1 the
  // DOS name, 2 the long name and 3 the data.
  static MFTRecordBuilder ResidentRecord() {
    return MFTRecordBuilder()
        .StdInfo(NtTime(1700000000))
        .FileName(5, u"RESIDE~1.TXT", 2)
        .FileName(5, u"resident.txt")
        .ResidentData(resident_);
  }
  // Here the data is attribute 2, which the corruption table relies on. A first cluster of -1
  // stands for a sparse run.
  static MFTRecordBuilder RunsRecord(uint64_t a, uint64_t b) {
    return MFTRecordBuilder()
        .StdInfo(NtTime(1700000000))
        .FileName(5, u"runs.bin")
        .NonResidentData({{int64_t(a), 2}, {-1, 1}, {int64_t(b), 1}}, kRunsSize);
  }

  void SetUp() override {
    volume_ = std::make_unique<CNTFSVolume>("synthetic.img", U"/mnt/x");
    ASSERT_TRUE(volume_->IsVolumeOK());
  }

  // Parses record `index` of the image with every attribute type.
  std::unique_ptr<CFileRecord> Parse(uint64_t index) {
    auto record = std::make_unique<CFileRecord>(volume_.get());
    // ASSERT_TRUE needs a function that returns void, so a failure here is reported and the record
    // is still returned to the caller.
    EXPECT_TRUE(record->ParseFileRecord(index));
    EXPECT_TRUE(record->ParseAttrs());
    return record;
  }

  static inline fs::path dir_;
  // Static because SetUpTestSuite fills them and the static record helpers read them; the tests
  // compare against them and do not change them.
  static inline std::vector<uint8_t> resident_, runsData_, splitData_, securedData_;
  std::unique_ptr<CNTFSVolume> volume_;
};

TEST(UpdateSequence, RestoresSectorEndsAndRejectsAMismatch) {
  std::vector<uint8_t> record = MFTRecordBuilder().StdInfo(0).Build();
  // Copied before the first call, because ApplyUpdateSequence changes the buffer in place and the
  // second check needs the untouched record.
  std::vector<uint8_t> bad = record;
  ASSERT_TRUE(ntfs::ApplyUpdateSequence(record.data(), record.size(), 512));
  EXPECT_EQ(ntfs::LE16(record.data() + 510), 0);  // the original word came back

  bad[1022] ^= 0xFF;  // the second sector does not end with the sequence number
  EXPECT_FALSE(ntfs::ApplyUpdateSequence(bad.data(), bad.size(), 512));

  std::vector<uint8_t> outside = MFTRecordBuilder().Build();
  // Offset 4 of the header says where the update sequence array starts. For two sectors the array
  // takes three words, so from 1020 it would end at 1026, past the 1024 bytes of the record.
  Put16(outside, 4, 1020);  // the array would run past the record
  EXPECT_FALSE(ntfs::ApplyUpdateSequence(outside.data(), outside.size(), 512));
}

// The bytes follow the NTFS run encoding: the low half of a header byte gives the size of the
// length field, the high half the size of the offset field, and a header of 0 ends the list.
// vcnCount is the number of clusters the attribute claims. When ok is false, lcns lists the runs
// that are still left after the failure.
struct RunCase {
  const char* name;
  std::vector<uint8_t> bytes;
  uint64_t vcnCount;
  bool ok;
  std::vector<int64_t> lcns;  // decoded first clusters, -1 sparse
};

class DataRuns : public ::testing::TestWithParam<RunCase> {};

TEST_P(DataRuns, DecodeWithinTheirBounds) {
  const RunCase& c = GetParam();
  // Alone, and after the runs of an earlier attribute of the record, which stay whatever happens.
  for (const size_t earlier : {0, 2}) {
    // The earlier runs get first cluster 7, a value that no case decodes to, so a lost or altered
    // one is visible in the list.
    std::vector<tagDataRun_Entry> runs(earlier, tagDataRun_Entry{7, 1, 0, 0});
    // 1000 is the cluster count of the volume, the limit that RunOutsideTheVolumeFails goes over.
    EXPECT_EQ(DecodeDataRuns(c.bytes.data(), c.bytes.size(), c.vcnCount, 1000, runs), c.ok);
    std::vector<int64_t> lcns;
    for (auto& r : runs) lcns.push_back(r.LCN);
    std::vector<int64_t> expected(earlier, 7);
    expected.insert(expected.end(), c.lcns.begin(), c.lcns.end());
    EXPECT_EQ(lcns, expected) << "after " << earlier << " runs";
  }
}

// Offsets are signed and relative to the last run that had one. After 0x20, a header of 0x01 has
// no offset and is sparse, and the next 0x10 gives 0x30. 0xF0 is -16, so 0x40 becomes 0x30; 0xE0
// is -32, so 0x10 would become -16 and fails. 0x10 + 0x3E0 is 1008, past cluster 1000. Runs of 1
// and 8 clusters exceed a span of 4, and this failure drops even the good first run, while the
// others keep it. 0x31 announces four bytes and only one follows.
INSTANTIATE_TEST_SUITE_P(
    Table, DataRuns,
    ::testing::Values(
        RunCase{"Contiguous", {0x11, 0x04, 0x20, 0x00}, 4, true, {0x20}},
        RunCase{"SparseKeepsPrevious", {0x11, 2, 0x20, 0x01, 3, 0x11, 1, 0x10, 0}, 6, true, {0x20, -1, 0x30}},
        RunCase{"NegativeDeltaMovesBack", {0x11, 1, 0x40, 0x11, 1, 0xF0, 0}, 2, true, {0x40, 0x30}},
        RunCase{"NegativeClusterFails", {0x11, 1, 0x10, 0x11, 1, 0xE0, 0}, 2, false, {0x10}},
        RunCase{"RunOutsideTheVolumeFails", {0x11, 1, 0x10, 0x21, 0x10, 0xE0, 0x03, 0}, 17, false, {0x10}},
        RunCase{"PastTheVcnSpanClears", {0x11, 1, 0x10, 0x11, 8, 0x10, 0}, 4, false, {}},
        RunCase{"MissingTerminatorFails", {0x11, 1, 0x10}, 1, false, {0x10}},
        RunCase{"CutLengthFails", {0x31, 1}, 1, false, {}},
        RunCase{"ZeroLengthFails", {0x11, 0, 0x10, 0}, 1, false, {}}),
    [](const auto& info) { return info.param.name; });

TEST_F(SyntheticVolume, ReadsResidentDataAndSkipsTheDosName) {
  auto record = Parse(kResidentFile);
  char16_t name[64] = {};
  // The result is the length in characters, 12 for resident.txt. The DOS name comes first in the
  // record and has 12 as well, so the text is compared too.
  EXPECT_EQ(record->GetFileName(name, 64), 12);
  EXPECT_EQ(std::u16string(name), u"resident.txt");
  // A buffer that is too small gives the needed length as a negative number.
  EXPECT_EQ(record->GetFileName(name, 3), -12);
  const CAttrBase* data = record->FindStream();
  ASSERT_NE(data, nullptr);
  std::vector<uint8_t> out(1000);
  size_t read = 0;
  ASSERT_TRUE(data->ReadData(0, out.data(), out.size(), &read));
  // 1000 bytes were asked for and 300 exist: the call succeeds and reports the shorter count.
  out.resize(read);
  EXPECT_EQ(out, resident_);
  // An offset equal to the data size is already past the end, and fails instead of succeeding with
  // zero bytes.
  EXPECT_FALSE(data->ReadData(300, out.data(), 1, &read));
  EXPECT_EQ(record->GetAlterTime(), 1700000000);
}

TEST_F(SyntheticVolume, ReadsNonResidentDataThroughRunsWithASparseHole) {
  auto record = Parse(kRunsFile);
  const CAttrBase* data = record->FindStream();
  ASSERT_NE(data, nullptr);
  EXPECT_TRUE(data->IsRunListValid());
  EXPECT_EQ(data->GetDataSize(), kRunsSize);
  // Asks for 50 bytes more than the stream has. The read must stop at the data size, not at the
  // end of the last cluster, where 100 unused bytes follow.
  std::vector<uint8_t> out(kRunsSize + 50);
  size_t read = 0;
  ASSERT_TRUE(data->ReadData(0, out.data(), out.size(), &read));
  out.resize(read);
  EXPECT_EQ(out, runsData_);
  // A read that starts inside the sparse run and ends in the next run.
  std::vector<uint8_t> mid(kCluster);
  // The first kCluster - 1000 bytes come from the hole as zeros and the last 1000 from the start
  // of the final run, so one call has to cross between the two kinds of run.
  ASSERT_TRUE(data->ReadData(2 * kCluster + 1000, mid.data(), mid.size(), &read));
  EXPECT_EQ(read, kCluster);
  EXPECT_TRUE(std::equal(mid.begin(), mid.end(), runsData_.begin() + 2 * kCluster + 1000));
}

TEST_F(SyntheticVolume, RunOutsideTheVolumeIsNeverRead) {
  auto record = Parse(kOutsideFile);
  const CAttrBase* data = record->FindStream();
  ASSERT_NE(data, nullptr);
  // The attribute is still found and its run list is marked bad. The read below asks for a single
  // cluster, and the run's first one does exist, yet it must fail with a count of 0: a bad list is
  // refused as a whole.
  EXPECT_FALSE(data->IsRunListValid());
  std::vector<uint8_t> out(kCluster);
  size_t read = 0;
  EXPECT_FALSE(data->ReadData(0, out.data(), out.size(), &read));
  EXPECT_EQ(read, 0u);
}

TEST_F(SyntheticVolume, SplitStreamsAreJoinedAndPiecesOfOtherFilesRefused) {
  struct SplitCase {
    uint64_t record;
    bool readable;
  };
  const fs::path out = dir_ / "saved";
  fs::create_directories(out);
  // Each case goes through both ways out, GetData in memory and RecvoeryFile to disk, so the two
  // have to agree on which streams may be read. The target is named after the record, which keeps
  // the cases from meeting each other's files.
  for (const SplitCase& c :
       {SplitCase{kSplitFile, true}, SplitCase{kDeletedSplitFile, true}, SplitCase{kThreeWayFile, true},
        SplitCase{kReusedPieceFile, false}, SplitCase{kGapFile, false}}) {
    NSDeletedFileModel model;
    model.FileRecord = c.record;
    // A last argument of 0 asks for the whole stream.
    const std::optional<std::vector<uint8_t>> data = NSRecoverFileNTFS().GetData(model, "synthetic.img", "/mnt/x", 0);
    const fs::path target = out / std::to_string(c.record);
    std::optional<std::string> failure;
    NSRecoverFileNTFS().RecvoeryFile(model, "synthetic.img", "/mnt/x", 1, target.string(), nullptr,
                                     [&](const std::optional<std::string>& f) { failure = f; });
    if (c.readable) {
      ASSERT_TRUE(data.has_value()) << c.record;
      EXPECT_EQ(*data, splitData_) << c.record;
      EXPECT_EQ(failure, std::nullopt) << c.record;
    } else {
      // Another file's bytes are never handed out, nor a stream with a piece missing.
      EXPECT_FALSE(data.has_value()) << c.record;
      EXPECT_EQ(failure, std::optional<std::string>("[恢复失败] 数据读取失败")) << c.record;
      EXPECT_FALSE(fs::exists(target)) << c.record;
    }
  }
}

// The record itself loads, since its fix-ups are in order; the refusal comes from ParseAttrs.
TEST_F(SyntheticVolume, CompressedFileDoesNotParse) {
  CFileRecord record(volume_.get());
  ASSERT_TRUE(record.ParseFileRecord(kCompressedFile));
  EXPECT_FALSE(record.ParseAttrs());
}

TEST_F(SyntheticVolume, SelfReferencingIndexBlockEndsTheSearch) {
  auto folder = std::make_unique<CFileRecord>(volume_.get());
  folder->SetAttrMask(ntfs::kMaskIndex);
  ASSERT_TRUE(folder->ParseFileRecord(kLoopFolder));
  ASSERT_TRUE(folder->ParseAttrs());
  CIndexEntry found;
  EXPECT_FALSE(folder->FindSubEntry(U"anything", found));
  // Enters at block 0 directly, without the root, so the block's link to itself has to be stopped
  // on this path as well.
  EXPECT_FALSE(folder->VisitIndexBlock(0, U"anything", found));
}

TEST_F(SyntheticVolume, ParentCycleEndsThePathWalk) {
  RecordingDelegate delegate;
  ScanNTFS scanner;
  scanner.delegate = &delegate;
  scanner.scan("synthetic.img", "/mnt/x", "/mnt/x");
  EXPECT_EQ(delegate.completions, 1);
  const NSDeletedFileModel* file = nullptr;
  for (const auto& f : delegate.files)
    if (f.FileName == "cycle.txt") file = &f;
  ASSERT_NE(file, nullptr);
  // The walk takes A, the file's parent, then B, the parent of A, and ends when B leads back to A.
  // Each folder appears once, the outermost first, behind the mount path.
  EXPECT_EQ(file->Path, "/mnt/x/B\\A\\");
  EXPECT_TRUE(file->DeleteMark);
  EXPECT_EQ(file->PerRecoverSuccess, 100);
}

TEST_F(SyntheticVolume, UnreadAttributeWithABadHeaderLeavesTheFileListedAndSaved) {
  RecordingDelegate delegate;
  ScanNTFS scanner;
  scanner.delegate = &delegate;
  scanner.scan("synthetic.img", "/mnt/x", "/mnt/x");
  const NSDeletedFileModel* file = nullptr;
  // The pointer stays valid because the scan has returned and nothing adds to delegate.files any
  // more.
  for (const auto& f : delegate.files)
    if (f.FileName == "secured.bin") file = &f;
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->FileRecord, kBadSecurityFile);
  EXPECT_EQ(file->FileSize, securedData_.size());
  EXPECT_TRUE(file->DeleteMark);

  const fs::path target = dir_ / "secured.bin";
  // Starts as a text so that the empty value expected below can only come from the callback having
  // run without a failure.
  std::optional<std::string> failure = "not called";
  NSRecoverFileNTFS().RecvoeryFile(*file, "synthetic.img", "/mnt/x", 0, target.string(), nullptr,
                                   [&](const std::optional<std::string>& f) { failure = f; });
  EXPECT_EQ(failure, std::nullopt);
  std::ifstream saved(target, std::ios::binary);
  EXPECT_EQ(std::vector<uint8_t>(std::istreambuf_iterator<char>(saved), {}), securedData_);
}

// One field of a good record is overwritten; the record must fail to parse, or keep only the
// attributes before the one that ends the walk, without reading outside its buffer.
enum class Outcome {
  FailsFixups,  // ParseFileRecord fails
  FailsAttrs,   // ParseAttrs fails
  KeepsBefore,  // ParseAttrs keeps $STANDARD_INFORMATION and nothing from attribute 1 on
};
// One table row: bytes are written over the built record at offset within attribute attr. Numbers
// in bytes are little-endian, so {0xFE, 0x03} is 0x03FE, or 1022.
struct Corruption {
  const char* name;
  uint64_t record;
  int attr;       // attribute index, or -1 for the record header
  size_t offset;  // inside the attribute (or record)
  std::vector<uint8_t> bytes;
  Outcome outcome;
};

// Takes the open volume from SyntheticVolume, but parses damaged records from memory, so the image
// on disk stays as built.
class RecordCorruption : public SyntheticVolume, public ::testing::WithParamInterface<Corruption> {};

TEST_P(RecordCorruption, RecordIsRejectedOrCut) {
  const Corruption& c = GetParam();
  MFTRecordBuilder builder = c.record == kResidentFile ? ResidentRecord() : RunsRecord(40, 42);
  std::vector<uint8_t> raw = builder.Build();
  // The patch goes into the finished record, after the fix-ups were laid down, so no row may touch
  // the last two bytes of a sector unless it means to break them.
  size_t at = (c.attr < 0 ? 0 : builder.AttrOffset(size_t(c.attr))) + c.offset;
  std::copy(c.bytes.begin(), c.bytes.end(), raw.begin() + long(at));

  CFileRecord record(volume_.get());
  if (c.outcome == Outcome::FailsFixups) {
    EXPECT_FALSE(record.ParseFileRecord(c.record, raw.data()));
    return;
  }
  ASSERT_TRUE(record.ParseFileRecord(c.record, raw.data()));
  EXPECT_EQ(record.ParseAttrs(), c.outcome == Outcome::KeepsBefore);
  // When ParseAttrs fails, even the good standard information before the damage must be gone. When
  // the walk is merely cut it stays, but the names and the data are missing in both outcomes.
  EXPECT_EQ(record.GetFirstAttr(ntfs::kAttrStandardInformation) != nullptr, c.outcome == Outcome::KeepsBefore);
  EXPECT_EQ(record.GetFirstAttr(ntfs::kAttrFileName), nullptr);
  EXPECT_EQ(record.FindStream(), nullptr);
}

// A bad attribute length ends the walk, as the next attribute can't be found: 0 would never
// advance, and 0x1000 leaves the record. Other damage inside an attribute fails the parse. In an
// attribute header, offset 9 is the name length; in a resident one 0x10 is the value length and
// 0x14 the value offset. 0x18 + 0x40 reaches the name length inside a $FILE_NAME value. In a
// non-resident one 0x10 is the first cluster number, so 9 lies after the last, 3, and 0x20 is the
// run list offset.
INSTANTIATE_TEST_SUITE_P(
    Table, RecordCorruption,
    ::testing::Values(Corruption{"BadMagic", kResidentFile, -1, 0, {'B'}, Outcome::FailsFixups},
                      Corruption{"UpdateSequencePastRecord", kResidentFile, -1, 4, {0xFE, 0x03}, Outcome::FailsFixups},
                      Corruption{"FirstAttributePastRecord", kResidentFile, -1, 0x14, {0xFE, 0x03}, Outcome::FailsAttrs},
                      Corruption{"AttributeLengthZero", kResidentFile, 1, 4, {0, 0, 0, 0}, Outcome::KeepsBefore},
                      Corruption{"AttributeLengthPastRecord", kResidentFile, 1, 4, {0, 0x10, 0, 0}, Outcome::KeepsBefore},
                      Corruption{"AttributeNamePastAttribute", kResidentFile, 3, 9, {0xFF}, Outcome::FailsAttrs},
                      Corruption{"ValueLengthPastAttribute", kResidentFile, 3, 0x10, {0, 0x10, 0, 0}, Outcome::FailsAttrs},
                      Corruption{"ValueOffsetPastAttribute", kResidentFile, 3, 0x14, {0, 0x03}, Outcome::FailsAttrs},
                      Corruption{"StandardInformationTooShort", kResidentFile, 0, 0x10, {4, 0, 0, 0}, Outcome::FailsAttrs},
                      Corruption{"FileNameLongerThanItsValue", kResidentFile, 2, 0x18 + 0x40, {0xFF}, Outcome::FailsAttrs},
                      Corruption{"RunListOffsetPastAttribute", kRunsFile, 2, 0x20, {0, 0x10}, Outcome::FailsAttrs},
                      Corruption{"LastVcnBeforeFirst", kRunsFile, 2, 0x10, {9}, Outcome::FailsAttrs}),
    [](const auto& info) { return info.param.name; });

}  // namespace
