// Scan records: the format's reading rules, current and old records read back, export then import
// giving the same files and trees, a stopped or failed export leaving nothing, and the name of a
// disk's automatic record.
#include "DiskFixtures.h"
#include "NSDiskModel.h"
#include "NSFilePathNode.h"
#include "NSFileTimeNode.h"
#include "NSFileTypeNode.h"
#include "ReadEntriesText.h"
#include "ScanRecordAutosave.h"
#include "ScanRecordJobs.h"
#include "ScanRecordReader.h"
#include "ScanRecordWriter.h"
#include "ScanRecordXmlEntries.h"
#include "TemporaryFolder.h"

#include <gtest/gtest.h>
#include <plist/plist.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <sstream>

namespace {

using namespace scan_record;

// Builds a disk named "Camera" whose default size, 500107862016, is the one the hand-written
// records below carry, so a default disk matches them by name and size. A test that wants no match
// passes another size, such as 1, and one that needs two disks apart passes another device.
NSDiskModelPtr Disk(const std::string& kind = "msdos", int64_t size = 500107862016, int64_t blockSize = 512,
                    bool readable = true, const std::string& device = "disk4s1") {
  diskarbitration::DiskAppearance appearance = MakeDisk(device, kind, "Camera", "/media/" + device, size);
  // A block size of 0 leaves the key out of the description altogether, which gives a disk that
  // does not state its block size, not one that states zero.
  if (blockSize != 0) appearance.description[diskarbitration::kDAMediaBlockSize] = blockSize;
  return NSDiskModel::Create(appearance.description, QString::fromStdString(appearance.wholeBSDName),
                             std::make_shared<FakeReadProbe>(readable, false));
}

// The attached disks that match the record's name and size.
ScanRecordImportEnvironment Environment(std::vector<NSDiskModelPtr> disks, std::string* asked = nullptr) {
  ScanRecordImportEnvironment environment;
  // The search compares name and size and leaves the kind out, so a kind mismatch cannot show up
  // through the disks found. A test that cares about the kind looks at the text stored through
  // `asked`, which must outlive the environment because the lambda keeps the bare pointer.
  environment.searchDisk = [disks, asked](const std::string& name, const std::string& kind, uint64_t size) {
    if (asked) *asked = name + "|" + kind + "|" + std::to_string(size);
    std::vector<NSDiskModelPtr> found;
    // The size is dereferenced without a check, so a disk passed here must have one; Disk always
    // hands a size to MakeDisk. No chooser is set in this environment, which stands for nobody to
    // ask when several disks match.
    for (const NSDiskModelPtr& disk : disks)
      if (name == disk->Name().toStdString() && size == static_cast<uint64_t>(*disk->DAMediaSize()))
        found.push_back(disk);
    return found;
  };
  environment.kextUsable = [] { return false; };
  return environment;
}

// Makes a carved file as a deep scan would leave it. The volume name is the default device of
// Disk, "disk4s1": import fills that field from the disk the record is read onto, so text
// comparisons of a round trip hold only while the two names agree.
NSFileDataPtr Deep(uint64_t base, uint64_t offset, uint64_t size, const std::string& extension, const std::string& name,
                   int32_t scanBlock = 4096, uint64_t readBlock = 512) {
  auto record = std::make_shared<NSDeepScanFileModel>();
  record->Base = base;
  record->Offset = offset;
  record->FileSize = size;
  record->Extname = extension;
  record->ScanBlockSize = scanBlock;
  record->ReadBlockSize = readBlock;
  record->VolumeName = "disk4s1";
  NSFileDataPtr file = NSFileData::CreateDeep(record, NSFileData::DeepFolderPath(0, extension));
  file->setFileName(name);
  return file;
}

// Makes a deleted-file entry, or with `formatted` the same record wrapped as a file of a formatted
// disk. Time, cluster and record number are fixed, so files differ only by the arguments; `chance`
// is signed because -1 is among the values that must survive a round trip.
NSFileDataPtr Deleted(const std::string& name, const std::string& path, uint64_t size, int64_t chance,
                      bool formatted = false) {
  auto record = std::make_shared<NSDeletedFileModel>();
  record->FileName = name;
  record->Path = path;
  record->WriteTime = "2023-05-06 07:08:09";
  record->FileSize = size;
  record->StartCluster = 77;
  record->PerRecoverSuccess = chance;
  record->FileRecord = 42;
  record->DeleteMark = true;
  return formatted ? NSFileData::CreateForm(record) : NSFileData::CreateDelete(record);
}

// Every file with its record text, mode, name and folder, in list order.
std::string Describe(const NSFileList& files) {
  std::ostringstream out;
  for (const auto& file : files) {
    out << file->ScanMode() << " " << file->FileName().value_or("<none>") << " " << file->FilePath().value_or("") << " "
        << (file->DeletedFile() ? file->DeletedFile()->JsonData() : "") << " "
        << (file->DeepScanFile() ? file->DeepScanFile()->JsonData() : "") << "\n";
  }
  return out.str();
}

// Prints a node and then its children, one blank of indent per level, so both the shape of the
// tree and the order of siblings count when two texts are compared. Changing the order in which a
// tree keeps its children would therefore fail the round trips.
template <class Node>
void DescribeTree(const std::shared_ptr<NSTreeListNode>& node, int depth, std::ostringstream& out) {
  // The cast is not checked: Node must be the real type of every node in the tree, so a type tree
  // may only be described with NSFileTypeNode, and likewise for the other two.
  const auto& typed = static_cast<const Node&>(*node);
  std::string key;
  // The choice is made at compile time because each node type has its own accessor for its key; a
  // plain `if` would need all three on one class. A type that is neither of the two named here is
  // taken to have Time().
  if constexpr (std::is_same_v<Node, NSFileTypeNode>)
    key = typed.Type();
  else if constexpr (std::is_same_v<Node, NSFilePathNode>)
    key = typed.Path();
  else
    key = typed.Time();
  // A node at depth 2 with key "x", holding one file of 1500 bytes, prints as two blanks and "x 1
  // 1500". File names are not part of the line, so a file whose name changed on the way still
  // gives the same tree text.
  out << std::string(static_cast<size_t>(depth), ' ') << key << " " << node->ScanFileListNum() << " "
      << node->NodeFileSize() << "\n";
  for (const auto& child : node->NextNodeList()) DescribeTree<Node>(child, depth + 1, out);
}

// Node has to be named by the caller, since it cannot be deduced from lists of base-class nodes;
// the type of the list is deduced.
template <class Node, class Roots>
std::string DescribeTrees(const Roots& roots) {
  std::ostringstream out;
  for (const auto& root : roots) DescribeTree<Node>(root, 0, out);
  return out.str();
}

// Gives each test its own folder and its own import result. Several imports within one test share
// `imported`, so a check after a refused import also shows that nothing from an earlier one is
// left in it.
class ScanRecord : public testing::Test {
 protected:
  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = folder.file(name);
    // The stream is a temporary and closes at the end of this statement, so the text is on disk
    // before the path is returned. Binary mode keeps bytes such as carriage returns as given, and
    // writing a name again replaces the earlier file.
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  // Imports with a single attached disk, no chooser and a stop flag that stays false, so the
  // outcome depends on the record and that disk alone. Tests that need a choice of disks, other
  // rights or the search's arguments call ImportScanRecord themselves.
  ScanRecordImportResult Import(const std::string& path, const NSDiskModelPtr& disk) {
    std::atomic<bool> stop{false};
    return ImportScanRecord(path, Environment({disk}), stop, imported);
  }

  TemporaryFolder folder;
  ScanRecordImport imported;
};

// The three files cover characters XML must escape, a negative chance, and a name with bytes XML
// cannot carry. The trees are built by the same root folder the import derives from the same disk,
// so keys can be compared as they stand.
TEST_F(ScanRecord, ExportThenImportGivesTheSameFilesAndTrees) {
  NSDiskModelPtr disk = Disk();
  NSResultTrees trees;
  for (const auto& file : {Deleted("a&b <1>.jpg", "/DCIM/100/", 1500, 90), Deleted("notes.txt", "/Docs/", 20, -1),
                           Deleted("bad\x01name\xff.doc", "", 7, 5)}) {
    trees.File(file, disk->GetRootDir().toStdString());
  }
  ScanRecordExportRequest request;
  request.files = trees.AllScanFileList();
  request.disk = disk;
  request.scanMode = 0;
  request.path = folder.file("scan.dat");
  request.scanPoint = 0;
  request.endPoint = 0;
  request.scanFileType = {"IMAGE", "DOCUMENT"};
  std::atomic<bool> stop{false};
  std::vector<std::pair<int64_t, int64_t>> reports;
  ASSERT_EQ(ExportScanRecord(request, stop, [&](int64_t done, int64_t total) { reports.emplace_back(done, total); }),
            ScanRecordExportResult::saved);
  // Reports are collected in order and the last one must be (3, 3), all files of the list done;
  // `back()` needs the check that at least one report came.
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.back(), std::make_pair(int64_t{3}, int64_t{3}));

  ASSERT_EQ(Import(request.path, disk), ScanRecordImportResult::imported);
  const NSFileList original = trees.AllScanFileList();
  ASSERT_EQ(imported.files.size(), 3u);
  // The first two files are compared whole, down to their record text. The third is left out
  // because its name is changed by the format, and its other fields are checked one by one after
  // it.
  EXPECT_EQ(Describe({imported.files[0], imported.files[1]}), Describe({original[0], original[1]}));
  // What XML cannot hold (a control character, invalid UTF-8) comes back as U+FFFD.
  EXPECT_EQ(imported.files[2]->FileName(), "bad\xEF\xBF\xBDname\xEF\xBF\xBD.doc");
  EXPECT_EQ(imported.files[2]->FilePath(), original[2]->FilePath());
  EXPECT_EQ(imported.files[2]->DeletedFile()->PerRecoverSuccess, 5);
  // Trees compare in full despite the changed third name, because a tree line holds the key, count
  // and size and no file name; its ending ".doc" is untouched.
  EXPECT_EQ(DescribeTrees<NSFileTypeNode>(imported.typeList), DescribeTrees<NSFileTypeNode>(trees.TypeList()));
  EXPECT_EQ(DescribeTrees<NSFilePathNode>(imported.pathList), DescribeTrees<NSFilePathNode>(trees.PathList()));
  EXPECT_EQ(DescribeTrees<NSFileTimeNode>(imported.timeList), DescribeTrees<NSFileTimeNode>(trees.TimeList()));
  EXPECT_EQ(imported.scanMode, 0);
  // This compares pointers: the import must hand back the very model the search returned, not an
  // equal one.
  EXPECT_EQ(imported.disk, disk);
  EXPECT_EQ(imported.scanFileType, request.scanFileType);
}

// The room a save asks for is about the record's size, from a sample of its files, for a list far
// longer than the sample and of files of both kinds with names of every length.
TEST_F(ScanRecord, EstimatedSizeIsAboutTheSizeWritten) {
  NSDiskModelPtr disk = Disk();
  NSFileList files;
  // Name lengths cycle through 0 to 96 letters before the number and folders through 40 values, so
  // a sample taken at one spot or at a poor interval would miss the average. Every third file is
  // carved, 1667 of the 5000; for i = 100 the name is "nnn100.jpg".
  for (int i = 0; i < 5000; ++i) {
    const std::string name = std::string(static_cast<size_t>(i % 97), 'n') + std::to_string(i) + ".jpg";
    files.push_back(i % 3 == 0 ? Deep(static_cast<uint64_t>(i) * 4096, 512, 1000 + i, "jpg", name)
                               : Deleted(name, "/DCIM/" + std::to_string(i % 40) + "/", 1000 + i, 90));
  }
  ScanRecordExportRequest request;
  request.files = files;
  request.disk = disk;
  request.path = folder.file("sized.dat");
  std::atomic<bool> stop{false};
  ASSERT_EQ(ExportScanRecord(request, stop), ScanRecordExportResult::saved);
  const auto written = static_cast<double>(std::filesystem::file_size(request.path));
  const auto estimated = static_cast<double>(EstimatedRecordBytes(files));
  // The ratio is compared with 1, not the difference, so the tolerance grows with the record: an
  // estimate may miss the written size by a tenth either way.
  EXPECT_NEAR(estimated / written, 1.0, 0.1) << estimated << " for " << written;
  // A record of no files still has its head and tail: the room asked for covers them.
  request.files = {};
  request.path = folder.file("empty.dat");
  ASSERT_EQ(ExportScanRecord(request, stop), ScanRecordExportResult::saved);
  // For no files the estimate must not fall below what was written, a one-sided check where the
  // long list above allows an error in both directions.
  EXPECT_GE(EstimatedRecordBytes({}), std::filesystem::file_size(request.path));
}

TEST_F(ScanRecord, DeepScanRoundTripKeepsPositionsSizesAndNames) {
  NSDiskModelPtr disk = Disk("exfat");
  NSResultTrees trees;
  // The third file has a base and a size beyond the signed 64-bit range, so a reader or writer
  // that went through int64_t would change them. The second swaps the usual block sizes, 512 to
  // scan and 8388608 to read, so that defaults cannot pass for stored values.
  for (const auto& file :
       {Deep(8388608, 1024, 5000, "jpg", "file1.jpg"), Deep(0, 512, 123, "pdf", "file2.pdf", 512, 8388608),
        Deep(UINT64_MAX - 10, 3, UINT64_MAX, "zip", "")}) {
    trees.File(file, disk->GetRootDir().toStdString());
  }
  // The request is filled by position: files, disk, scan mode, path, scan point, start point, end
  // point, file types. The three points are all integers, so swapping them still compiles; the
  // checks on the imported points below are what tells them apart.
  ScanRecordExportRequest request{trees.AllScanFileList(),
                                  disk,
                                  1,
                                  folder.file("deep.dat"),
                                  7340032,
                                  1048576,
                                  0,
                                  {"IMAGE", "DOCUMENT", "PACKAGE", "AUDIO", "VIDEO", "OTHER"}};
  std::atomic<bool> stop{false};
  ASSERT_EQ(ExportScanRecord(request, stop), ScanRecordExportResult::saved);
  ASSERT_EQ(Import(request.path, disk), ScanRecordImportResult::imported);
  EXPECT_EQ(Describe(imported.files), Describe(trees.AllScanFileList()));
  EXPECT_EQ(DescribeTrees<NSFilePathNode>(imported.pathList), DescribeTrees<NSFilePathNode>(trees.PathList()));
  EXPECT_EQ(imported.scanMode, 1);
  EXPECT_EQ(imported.scanPoint, 7340032);
  EXPECT_EQ(imported.startPoint, 1048576);
  EXPECT_EQ(imported.endPoint, 0);
  // The record names the disk by its name, kind and size in decimal digits.
  ScanRecordReader reader(request.path);
  ScanRecordHeader header;
  ASSERT_TRUE(reader.ReadHeader(header));
  ASSERT_TRUE(header.DiskInfo);
  EXPECT_EQ(header.DiskInfo->getGBSizeFormatString, "500107862016");
  EXPECT_EQ(header.DiskInfo->VolumeKind, "exfat");
  EXPECT_EQ(header.DiskInfo->RecoveryType, "E_Scan_Depth");
  EXPECT_EQ(header.Version, "300");
}

// Deleted and formatted files share one record type, so the difference has to come back through
// the record's scan mode. Mode 2 must give formatted files, where the first round trip with mode 0
// gives deleted ones from the same kind of entry.
TEST_F(ScanRecord, FormattedScanFilesComeBackFormatted) {
  NSDiskModelPtr disk = Disk();
  ScanRecordExportRequest request{{Deleted("x.txt", "/a/", 3, 1, true)}, disk, 2, folder.file("form.dat"), 0, 0, 0, {}};
  std::atomic<bool> stop{false};
  ASSERT_EQ(ExportScanRecord(request, stop), ScanRecordExportResult::saved);
  ASSERT_EQ(Import(request.path, disk), ScanRecordImportResult::imported);
  ASSERT_EQ(imported.files.size(), 1u);
  EXPECT_EQ(imported.files[0]->ScanMode(), FileScanModeFormatted);
  EXPECT_EQ(imported.scanMode, 2);
}

TEST_F(ScanRecord, StoppedOrUnwritableExportLeavesNothing) {
  NSDiskModelPtr disk = Disk();
  NSFileList files;
  for (int i = 0; i < 50; ++i) files.push_back(Deleted("f" + std::to_string(i), "/", 1, 1));
  ScanRecordExportRequest request{files, disk, 0, folder.file("stopped.dat"), 0, 0, 0, {}};
  std::atomic<bool> stop{false};
  // The progress callback sets the stop flag itself, on the first report of 10 or more of the 50
  // files, so the stop falls in the middle of the export without a second thread or any timing.
  EXPECT_EQ(ExportScanRecord(request, stop, [&](int64_t done, int64_t) { stop = done >= 10; }),
            ScanRecordExportResult::stopped);
  EXPECT_FALSE(std::filesystem::exists(request.path));
  // An empty folder is a stronger demand than the missing record above: a partly written file
  // under some other name must be gone as well.
  EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
  // The flag is still true from the stopped export and must be cleared, or the next call could end
  // as stopped before it met the missing folder that should make it fail.
  stop = false;
  request.path = folder.file("no/such/folder.dat");
  EXPECT_EQ(ExportScanRecord(request, stop), ScanRecordExportResult::failed);
}

// Attached disks of the record's label, kind and size: one is taken without asking; of several
// the user chooses, and the record is read onto the chosen one (its carved files name its
// device), never silently onto the first; a choice cancelled, or nobody to ask, loads nothing.
struct DiskChoiceCase {
  // `asks` tells whether the chooser must be called, and `result` is the same, cancelled, for a
  // user who declines and for a missing chooser. `answer` also indexes the disks in the successful
  // cases, so it must be a valid row there even if no question is asked.
  const char* label;
  int disks;
  int answer;  // the row chosen; -1 cancel; -2 no chooser
  bool asks;
  ScanRecordImportResult result;
};

class ScanRecordDiskChoice : public ScanRecord, public testing::WithParamInterface<DiskChoiceCase> {};

TEST_P(ScanRecordDiskChoice, AsksWhichOfSeveralMatchingDisks) {
  const DiskChoiceCase& c = GetParam();
  std::vector<NSDiskModelPtr> disks;
  // Disks differ by device alone, sdb1, sdc1 and so on; name, kind and size are equal, so each one
  // matches the record and nothing but the choice can decide. The record is written for the first
  // of them.
  for (int i = 0; i < c.disks; ++i)
    disks.push_back(Disk("msdos", 500107862016, 512, true, "sd" + std::string(1, char('b' + i)) + "1"));
  ScanRecordExportRequest request{
      {Deep(0, 4096, 100, "jpg", "a.jpg")}, disks[0], 1, folder.file("two.dat"), 0, 0, 0, {}};
  std::atomic<bool> stop{false};
  ASSERT_EQ(ExportScanRecord(request, stop), ScanRecordExportResult::saved);
  ScanRecordImportEnvironment environment = Environment(disks);
  std::vector<std::vector<NSDiskModelPtr>> offers;
  // For -2 the callback stays unset, so the import meets an environment with no way to ask. For
  // the other cases each offer is stored, which lets the test count the questions as well as see
  // what was offered.
  if (c.answer != -2) {
    environment.chooseDisk = [&](const std::vector<NSDiskModelPtr>& offered) {
      offers.push_back(offered);
      return c.answer < 0 ? nullptr : offered[static_cast<size_t>(c.answer)];
    };
  }
  ASSERT_EQ(ImportScanRecord(request.path, environment, stop, imported), c.result) << c.label;
  ASSERT_EQ(offers.size(), c.asks ? 1u : 0u) << c.label;
  if (c.asks) {
    // The whole list must be offered in the order of the search, because the chooser answers with
    // a row of that list.
    EXPECT_EQ(offers[0], disks) << c.label;
  }
  if (c.result != ScanRecordImportResult::imported) {
    // A cancelled import must leave no trace: the disk, the files and the trees are checked
    // separately, as a result with files but no disk would be as wrong as the reverse.
    EXPECT_FALSE(imported.disk) << c.label;
    EXPECT_TRUE(imported.files.empty()) << c.label;
    EXPECT_TRUE(imported.typeList.empty() && imported.pathList.empty()) << c.label;
    return;
  }
  // The index is valid here because both negative answers belong to cancelled cases, which have
  // returned above.
  const NSDiskModelPtr& chosen = disks[static_cast<size_t>(c.answer)];
  EXPECT_EQ(imported.disk, chosen) << c.label;
  ASSERT_EQ(imported.files.size(), 1u);
  // The carved file was written with the volume name "disk4s1", which none of these disks has.
  // Choosing the second of two must turn it into "sdc1", so the name is taken from the chosen disk
  // and not from the stored file.
  EXPECT_EQ(imported.files[0]->DeepScanFile()->VolumeName, chosen->DAMediaBSDName().toStdString()) << c.label;
}

INSTANTIATE_TEST_SUITE_P(
    Disks, ScanRecordDiskChoice,
    testing::Values(DiskChoiceCase{"one disk is taken without asking", 1, 0, false, ScanRecordImportResult::imported},
                    DiskChoiceCase{"two disks: the second chosen", 2, 1, true, ScanRecordImportResult::imported},
                    DiskChoiceCase{"two disks: cancelled", 2, -1, true, ScanRecordImportResult::cancelled},
                    DiskChoiceCase{"two disks, nobody to ask", 2, -2, false, ScanRecordImportResult::cancelled}));

// Records of older programs: the root "Version" below 300 or missing, and the block sizes of
// carved files by the "DiskInfo" "Version".
struct OldRecordCase {
  // `scanBlock` and `readBlock` are the expected results. The record text carries 4096 and 512 in
  // every case, so a case that expects something else shows that the stored sizes were passed
  // over.
  const char* label;
  std::string rootVersion;      // "" : no key
  std::string diskInfoVersion;  // "" : no key
  std::string entryExtra;       // further keys of the carved-file entry
  uint64_t fileSize;
  int64_t diskBlockSize;
  int32_t scanBlock;
  uint64_t readBlock;
};

// Nothing is escaped here, so key and value must already be valid as XML text; "a&b" would have to
// be given as "a&amp;b".
std::string Key(const std::string& key, const std::string& value) {
  return "<key>" + key + "</key><string>" + value + "</string>";
}

// Builds a record with five items under "ScanData": one carved file, two deleted files, an entry
// of unknown type and a bare string. Three of them become files. The root "Version" comes after
// the entries, so a reader must get past the entries to learn it.
std::string OldRecord(const OldRecordCase& c) {
  std::string text =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>DiskInfo</key><dict>" +
      Key("MediaName", "Camera") + Key("VolumeKind", "msdos") + Key("getGBSizeFormatString", "500107862016") +
      Key("RecoveryType", "E_Scan_Depth") + (c.diskInfoVersion.empty() ? "" : Key("Version", c.diskInfoVersion)) +
      "</dict><key>ScanData</key><array><dict>" + Key("Type", "DeepScanFile") + Key("Base", "0") + Key("Offset", "0") +
      Key("ScanBlock", "4096") + Key("ReadBlockSize", "512") + Key("FileSize", std::to_string(c.fileSize)) +
      Key("Extname", "jpg") + c.entryExtra + "</dict>" +
      // Deleted-file entries: the record number's old key, and keys nobody reads.
      "<dict>" + Key("Type", "DeletedFile") + Key("FileSize", "5") + Key("strFileRecord", "7") +
      Key("DeleteMark", "0") + Key("clumpSize", "9") + Key("3-startBlock", "1") + "</dict><dict>" +
      Key("Type", "DeletedFile") + Key("FileSize", "5") + Key("FileRecord", "42") + Key("strFileRecord", "7") +
      Key("DeleteMark", "1") + "</dict><dict>" + Key("Type", "Folder") +
      "</dict><string>not an entry</string></array>" + (c.rootVersion.empty() ? "" : Key("Version", c.rootVersion)) +
      "</dict></plist>\n";
  return text;
}

class ScanRecordOld : public ScanRecord, public testing::WithParamInterface<OldRecordCase> {};

// The files come back in entry order, so index 0 is the carved file and 1 and 2 the deleted ones.
// Entry 1 has just the old key "strFileRecord" and gets 7; entry 2 has both keys, and "FileRecord"
// with 42 wins over the old 7.
TEST_P(ScanRecordOld, ReadsBlockSizesAndRecordNumbers) {
  const OldRecordCase& c = GetParam();
  NSDiskModelPtr disk = Disk("msdos", 500107862016, c.diskBlockSize);
  ASSERT_EQ(Import(Write("old.dat", OldRecord(c)), disk), ScanRecordImportResult::imported) << c.label;
  ASSERT_EQ(imported.files.size(), 3u) << "the entry of an unknown type is skipped";
  const auto& deep = imported.files[0]->DeepScanFile();
  ASSERT_TRUE(deep);
  EXPECT_EQ(deep->ScanBlockSize, c.scanBlock) << c.label;
  EXPECT_EQ(deep->ReadBlockSize, c.readBlock) << c.label;
  EXPECT_EQ(deep->VolumeName, "disk4s1");
  EXPECT_EQ(*imported.files[0]->FilePath(), "/所有路径/jpg");
  EXPECT_FALSE(imported.files[0]->FileName()) << "an entry without a name makes a file without one";
  EXPECT_EQ(imported.files[1]->DeletedFile()->FileRecord, 7u);
  EXPECT_FALSE(imported.files[1]->DeletedFile()->DeleteMark);
  EXPECT_EQ(imported.files[2]->DeletedFile()->FileRecord, 42u);
  EXPECT_TRUE(imported.files[2]->DeletedFile()->DeleteMark);
  EXPECT_EQ(imported.files[1]->ScanMode(), FileScanModeDeleted);
}

// Stored sizes count when the root version is 300 or the "DiskInfo" version is 2.0. Otherwise the
// read size is the file size rounded up to whole scan blocks: 1000 bytes in blocks of 512 give
// 1024, and 20000 in blocks of 4096 give 20480. It stops at 8388608, which 100000000 bytes would
// exceed. A disk without a block size counts as 512.
INSTANTIATE_TEST_SUITE_P(
    Versions, ScanRecordOld,
    testing::Values(OldRecordCase{"current", "300", "", "", 1000, 512, 4096, 512},
                    OldRecordCase{"older program, stored sizes", "299", "2.0", "", 1000, 512, 4096, 512},
                    OldRecordCase{"no version, 1000 bytes", "", "", "", 1000, 512, 512, 1024},
                    OldRecordCase{"no version, 512 bytes", "", "", "", 512, 512, 512, 512},
                    OldRecordCase{"no version, large", "", "", "", 100000000, 512, 512, 8388608},
                    OldRecordCase{"no version, APFS", "", "", Key("isAPFS", "1"), 1000, 4096, 4096, 4096},
                    OldRecordCase{"no version, disk without block size", "", "", "", 1000, 0, 512, 1024},
                    // Sizes not stored fall back to the disk's block size, not to 0.
                    OldRecordCase{"other version", "", "1.0", "", 1000, 4096, 4096, 4096},
                    OldRecordCase{"other version, large", "100", "1.5", "", 20000, 4096, 4096, 20480}));

// Walks through the refusals in the order an import can meet them. A file that opens but cannot be
// parsed is reported as diskNotFound, since no disk description could be had from it; only a
// failure to open is notOpened, with the system's error kept beside it.
TEST_F(ScanRecord, RefusesNewerRecordsAndUnreadableOnes) {
  NSDiskModelPtr disk = Disk();
  OldRecordCase base{"", "301", "", "", 1, 512, 0, 0};
  EXPECT_EQ(Import(Write("newer.dat", OldRecord(base)), disk), ScanRecordImportResult::newerVersion);
  EXPECT_EQ(Import(Write("text.dat", "no property list"), disk), ScanRecordImportResult::diskNotFound);
  EXPECT_EQ(Import(folder.file("missing.dat"), disk), ScanRecordImportResult::notOpened);
  EXPECT_EQ(imported.openError, ENOENT);
  std::string truncated = OldRecord({"", "300", "", "", 1, 512, 0, 0});
  truncated.resize(truncated.size() / 2);
  EXPECT_EQ(Import(Write("cut.dat", truncated), disk), ScanRecordImportResult::diskNotFound);
  // The disk does not match either, yet the answer is newerVersion: the version is judged before a
  // disk is searched for. With the version back at 300 the same mismatch gives diskNotFound below.
  EXPECT_EQ(Import(Write("other.dat", OldRecord(base)), Disk("msdos", 1)), ScanRecordImportResult::newerVersion);
  base.rootVersion = "300";
  EXPECT_EQ(Import(Write("small.dat", OldRecord(base)), Disk("msdos", 1)), ScanRecordImportResult::diskNotFound);
  // Name and size match here, so the disk is found, and the refusal comes from the read probe that
  // was set to fail.
  EXPECT_EQ(Import(Write("closed.dat", OldRecord(base)), Disk("msdos", 500107862016, 512, false)),
            ScanRecordImportResult::diskUnreadable);
  EXPECT_TRUE(imported.files.empty());
}

// A path the user picked that names no regular file is refused unopened, at once: a FIFO nobody
// writes to would hold the import's thread in its open for good, past the window's Stop.
TEST_F(ScanRecord, APathThatIsNoRegularFileIsRefusedAtOnce) {
  NSDiskModelPtr disk = Disk();
  const std::string fifo = folder.file("pipe.dat");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::filesystem::create_directory(folder.file("folder.dat"));
  // The link leads to the pipe, so a check that looked at the link itself and not at its target
  // would let the blocking open happen.
  std::filesystem::create_symlink(fifo, folder.file("link to the pipe.dat"));
  for (const std::string& path :
       {fifo, folder.file("folder.dat"), folder.file("link to the pipe.dat"), std::string("/dev/null")}) {
    // The import runs on a thread of its own because a blocked open could not be timed from this
    // one. The future of std::async waits in its destructor, so the loop body may not be left
    // while the import still hangs; `imported` is written by that thread and read after it is
    // done.
    auto import = std::async(std::launch::async, [&] { return Import(path, disk); });
    // Only a fault waits here: a writer then lets each blocked open go, and the case fails.
    if (import.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
      ADD_FAILURE() << path << " was waited on";
      do {
        // Opening a pipe for writing without blocking fails while nobody reads, and succeeds once
        // a reader waits in its open, which lets that reader go. Closing the writer then gives the
        // reader an end of file. The loop repeats because the import might open the pipe more than
        // once.
        const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0) ::close(writer);
      } while (import.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready);
      continue;
    }
    EXPECT_EQ(import.get(), ScanRecordImportResult::notARegularFile) << path;
  }
  EXPECT_TRUE(imported.files.empty());
}

// As root acting for a user, a record the user picked is read with the user's rights: what the
// user could not read is refused, whatever the path leads through; the run's own records are read
// with its own.
TEST_F(ScanRecord, APickedRecordIsReadWithTheUsersRights) {
  // Changing owners and taking on another user's rights both need root, so without it the cases
  // could not even be set up; the test is skipped and not counted as failed.
  if (::geteuid() != 0) GTEST_SKIP() << "acting for another user needs root";
  constexpr uid_t kUser = 4100031;
  constexpr uid_t kOther = 4100032;
  ::chmod(folder.path().c_str(), 0755);
  // Places a record in a folder of its own with the given owner and folder mode. With mode 0700
  // the folder shuts out other users before the mode of the record matters, so the refusals rest
  // on the path and not on how the file was created.
  const auto place = [&](const std::string& name, uid_t owner, mode_t mode) {
    const std::string home = folder.file(name);
    std::filesystem::create_directory(home);
    const std::string record = Write(name + "/record.dat", OldRecord({"", "300", "", "", 1000, 512, 4096, 512}));
    EXPECT_EQ(::chown(record.c_str(), owner, owner), 0);
    EXPECT_EQ(::chown(home.c_str(), owner, owner), 0);
    EXPECT_EQ(::chmod(home.c_str(), mode), 0);
    return record;
  };
  const std::string own = place("user", kUser, 0700);
  const std::string others = place("other", kOther, 0700);
  const std::string roots = place("root", 0, 0700);
  // The link lies in the user's own folder, where the user may go, but its target lies in the
  // other user's. The refusal must therefore come from following the path with the user's rights,
  // not from a look at where the path begins.
  const std::string link = folder.file("user/the other's.dat");
  std::filesystem::create_symlink(others, link);
  const foundation::FileUser user = foundation::FileUserOf(kUser, kUser);
  const struct {
    const char* label;
    std::string path;
    // No value means the record is read with the process's own rights. Root's record appears twice
    // in the table, once each way, so that `readAs` is the one difference between being refused
    // and being imported.
    std::optional<foundation::FileUser> readAs;
    ScanRecordImportResult result;
  } cases[] = {
      {"the user's own record", own, user, ScanRecordImportResult::imported},
      {"another user's record in that user's private home", others, user, ScanRecordImportResult::notOpened},
      {"a link of the user's to it", link, user, ScanRecordImportResult::notOpened},
      {"root's record", roots, user, ScanRecordImportResult::notOpened},
      {"root's record, read as the run's own", roots, std::nullopt, ScanRecordImportResult::imported},
  };
  for (const auto& c : cases) {
    ScanRecordImportEnvironment environment = Environment({Disk()});
    environment.readAs = c.readAs;
    std::atomic<bool> stop{false};
    EXPECT_EQ(ImportScanRecord(c.path, environment, stop, imported), c.result) << c.label;
    if (c.result == ScanRecordImportResult::notOpened) {
      // EACCES tells a refusal for lack of rights from a path that is simply missing, which would
      // give ENOENT and would point to a mistake in the setup.
      EXPECT_EQ(imported.openError, EACCES) << c.label;
    }
  }
}

// Hand-made records whose numbers are not plain decimal digits within range, or lack one that says
// where a file lies: the record is refused, naming the key and the line of its entry, and nothing
// of it is taken (not even the sound entry before it).
struct MalformedCase {
  // `key` serves twice: it is the field to spoil or remove, and the name the import must report as
  // malformed.
  const char* label;
  const char* type;  // of the entry
  const char* key;
  const char* value;  // nullptr: the key is missing
};

class ScanRecordMalformed : public ScanRecord, public testing::WithParamInterface<MalformedCase> {};

TEST_P(ScanRecordMalformed, IsRefusedWithTheKeyAndLineAndNothingIsTaken) {
  const MalformedCase& c = GetParam();
  std::map<std::string, std::string> fields;
  // Both sets of fields are sound as they stand, so the one change made below is the sole cause of
  // the refusal. The map sorts its keys, which keeps the entry's text the same on every run.
  if (std::string(c.type) == kDeepScanFile)
    fields = {{"Base", "4096"},     {"Offset", "512"},         {"FileSize", "1000"},
              {"ScanBlock", "512"}, {"ReadBlockSize", "4096"}, {"Extname", "jpg"}};
  else
    fields = {{"FileName", "a.txt"},
              {"FileSize", "1000"},
              {"StartCluster", "9"},
              {"PerRecoverSuccess", "90"},
              {"FileRecord", "3"}};
  if (c.value)
    fields[c.key] = c.value;
  else
    fields.erase(c.key);
  std::string entry = Key("Type", c.type);
  for (const auto& [key, value] : fields) entry += Key(key, value);
  const std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n" +
                           Key("Version", "300") + "\n<key>DiskInfo</key><dict>" + Key("MediaName", "Camera") +
                           Key("getGBSizeFormatString", "500107862016") + Key("RecoveryType", "E_Scan_Depth") +
                           "</dict>\n<key>ScanData</key>\n<array>\n<dict>" + Key("Type", "DeepScanFile") +
                           Key("Base", "0") + Key("Offset", "0") + Key("FileSize", "10") + "</dict>\n\n<dict>" + entry +
                           "</dict>\n</array>\n</dict>\n</plist>\n";
  EXPECT_EQ(Import(Write("hand-made.dat", text), Disk()), ScanRecordImportResult::malformed) << c.label;
  EXPECT_EQ(imported.malformedField, c.key) << c.label;
  EXPECT_EQ(imported.malformedLine, 10u) << c.label;
  EXPECT_TRUE(imported.files.empty()) << c.label;
  // The disk must be unset too, although an attached one matches the record: a malformed entry
  // undoes the whole import, not just its list of files.
  EXPECT_FALSE(imported.disk) << c.label;
}

// These values would pass a lenient reading: "1e3" would give 1, "12abc" 12, and an empty text 0.
// In entries they are refused outright. 4294967296 is two to the power 32, too large for the
// 32-bit scan block size though it would fit a file size.
INSTANTIATE_TEST_SUITE_P(
    Numbers, ScanRecordMalformed,
    testing::Values(MalformedCase{"exponent", kDeepScanFile, "Offset", "1e3"},
                    MalformedCase{"hexadecimal", kDeepScanFile, "Offset", "0x10"},
                    MalformedCase{"empty size", kDeepScanFile, "FileSize", ""},
                    MalformedCase{"leading blank", kDeepScanFile, "Base", " 5"},
                    MalformedCase{"negative", kDeepScanFile, "Offset", "-1"},
                    MalformedCase{"past the range", kDeepScanFile, "FileSize", "99999999999999999999999"},
                    MalformedCase{"missing offset", kDeepScanFile, "Offset", nullptr},
                    MalformedCase{"block size past its range", kDeepScanFile, "ScanBlock", "4294967296"},
                    MalformedCase{"deleted file: trailing letters", kDeletedFile, "StartCluster", "12abc"},
                    MalformedCase{"deleted file: missing size", kDeletedFile, "FileSize", nullptr},
                    MalformedCase{"deleted file: signed chance with a plus", kDeletedFile, "PerRecoverSuccess", "+90"}),
    [](const testing::TestParamInfo<MalformedCase>& info) {
      // GoogleTest accepts only letters, digits and underscores in a case name, and names must
      // differ within the suite. "empty size" becomes "empty_size"; labels that differ just in
      // punctuation would collide. The cast is needed because isalnum is undefined for negative
      // values of char.
      std::string name;
      for (const char c : std::string(info.param.label)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

// Arrays each referring twice to the next, `levels` of them: a few hundred bytes whose tree
// doubles at every level.
std::string BinaryReferringTwice(int levels) {
  // Builds a binary property list by hand: the eight-byte magic, the objects, a table of their
  // offsets and a 32-byte trailer. References take one byte and offsets two, so `levels` must stay
  // below 255 and the objects within 65535 bytes.
  std::string bytes = "bplist00";
  std::string offsets;
  for (int i = 0; i <= levels; ++i) {
    // The offset is noted before the object is appended, high byte first, so object 0 is at 8,
    // object 1 at 11 and so on. 0xA2 marks an array of two references, here both to object i + 1;
    // the last object is 0x09, the value true, which ends the chain.
    offsets += static_cast<char>(bytes.size() >> 8) + std::string(1, static_cast<char>(bytes.size()));
    bytes += i < levels ? std::string{'\xA2', static_cast<char>(i + 1), static_cast<char>(i + 1)} : "\x09";
  }
  const size_t table = bytes.size();
  // The trailer is six unused bytes, the offset and reference widths 2 and 1, then three
  // eight-byte numbers: object count, root object 0 and table offset. For 100 levels the table
  // starts at 8 + 300 + 1 = 309 and the file has 543 bytes, yet expands to two to the power 100
  // leaves. Zero bytes come from counted strings because a literal would end at the first.
  bytes += offsets + std::string(6, '\0') + "\x02\x01" + std::string(7, '\0') + static_cast<char>(levels + 1) +
           std::string(8, '\0') + std::string(6, '\0') + static_cast<char>(table >> 8) + static_cast<char>(table);
  return bytes;
}

// Records from outside that would nest without end or expand without end are refused as
// unreadable, in the header and among the entries, XML and binary alike.
TEST_F(ScanRecord, RefusesRecordsNestedTooDeeplyOrExpandingWithoutEnd) {
  NSDiskModelPtr disk = Disk("msdos", 500107862016);
  std::string nested;
  // The nest is balanced and well formed, so depth alone is the reason for refusal. At 100,000
  // levels a reader that recursed per element could run out of stack before it found anything
  // wrong.
  for (int i = 0; i < 100'000; ++i) nested += "<array>";
  for (int i = 0; i < 100'000; ++i) nested += "</array>";
  OldRecordCase inEntry{"", "300", "", "<key>Extra</key>" + nested, 1000, 512, 4096, 512};
  EXPECT_EQ(Import(Write("entry.dat", OldRecord(inEntry)), disk), ScanRecordImportResult::diskNotFound);
  std::string inHeader = OldRecord({"", "300", "", "", 1000, 512, 4096, 512});
  // The same nest is put inside "DiskInfo", ahead of the disk's name, so it is met while the
  // header is read; in the case above the header is sound and the nest waits among the entries.
  inHeader.insert(inHeader.find("<key>MediaName</key>"), "<key>Extra</key>" + nested);
  EXPECT_EQ(Import(Write("header.dat", inHeader), disk), ScanRecordImportResult::diskNotFound);
  EXPECT_EQ(Import(Write("twice.dat", BinaryReferringTwice(100)), disk), ScanRecordImportResult::diskNotFound);
  EXPECT_TRUE(imported.files.empty());
  // Nesting a property list may hold is read.
  OldRecordCase shallow = inEntry;
  // The counterpart to the refusals: an unknown key with two levels of arrays must still be passed
  // over and the record imported, so the limit may not be set so low that ordinary nesting falls
  // under it.
  shallow.entryExtra = "<key>Extra</key><array><array><string>x</string></array></array>";
  EXPECT_EQ(Import(Write("shallow.dat", OldRecord(shallow)), disk), ScanRecordImportResult::imported);
}

TEST_F(ScanRecord, ReadsBinaryRecordsAndAMissingRecoveryTypeAsFormatted) {
  // No "RecoveryType" and no "VolumeKind" are set, which the checks on mode and kind below rely
  // on. Setting or appending an item hands it to its container, so freeing the root later frees
  // the whole tree.
  plist_t root = plist_new_dict();
  plist_t info = plist_new_dict();
  plist_dict_set_item(info, "MediaName", plist_new_string("Camera"));
  plist_dict_set_item(info, "getGBSizeFormatString", plist_new_string("500107862016"));
  plist_dict_set_item(root, "DiskInfo", info);
  plist_t data = plist_new_array();
  plist_t entry = plist_new_dict();
  plist_dict_set_item(entry, "Type", plist_new_string("DeletedFile"));
  plist_dict_set_item(entry, "FileName", plist_new_string("b.txt"));
  // Size and mark are stored as a number and a truth value, where the program's own records hold
  // text, so the reader must accept both forms for the same key.
  plist_dict_set_item(entry, "FileSize", plist_new_uint(77));
  plist_dict_set_item(entry, "DeleteMark", plist_new_bool(1));
  plist_array_append_item(data, entry);
  plist_dict_set_item(root, "ScanData", data);
  plist_dict_set_item(root, "Version", plist_new_string("300"));
  char* bytes = nullptr;
  uint32_t length = 0;
  plist_to_bin(root, &bytes, &length);
  plist_free(root);
  ASSERT_NE(bytes, nullptr);
  // The length has to be passed along, because binary records contain zero bytes and a string made
  // from the bare pointer would end at the first. The buffer belongs to libplist and is given back
  // once the copy is written.
  const std::string path = Write("binary.dat", std::string(bytes, length));
  plist_to_bin_free(bytes);
  std::string asked;
  std::atomic<bool> stop{false};
  NSDiskModelPtr disk = Disk();
  ASSERT_EQ(ImportScanRecord(path, Environment({disk}, &asked), stop, imported), ScanRecordImportResult::imported);
  // The two bars side by side show that the search was asked with an empty kind and not with a
  // made-up one.
  EXPECT_EQ(asked, "Camera||500107862016") << "a record without a kind matches any kind";
  EXPECT_EQ(imported.scanMode, 2);
  ASSERT_EQ(imported.files.size(), 1u);
  EXPECT_EQ(imported.files[0]->ScanMode(), FileScanModeFormatted);
  EXPECT_EQ(imported.files[0]->FileSize(), 77u);
  EXPECT_TRUE(imported.files[0]->DeletedFile()->DeleteMark);
}

// What a record file holds: its range keys and the names of its entries, in order.
struct SavedRecord {
  // Kept optional so that a key missing from the record differs from a key holding "0": the first
  // means no progress was reported, the second an end byte of 0.
  std::optional<std::string> media, scanPoint, startPoint, endPoint;
  std::vector<std::string> names;
  bool operator==(const SavedRecord&) const = default;
};

SavedRecord ReadSaved(const std::string& path) {
  SavedRecord saved;
  ScanRecordReader reader(path);
  ScanRecordHeader header;
  // The header is read before the entries on the same reader. A failure is noted but does not stop
  // the function, since the fatal GoogleTest checks cannot be used where a value is returned; the
  // caller's comparison then fails on the missing fields.
  EXPECT_TRUE(reader.ReadHeader(header));
  if (header.DiskInfo) {
    saved.media = header.DiskInfo->MediaName;
    saved.scanPoint = header.DiskInfo->ScanCurrentPost;
    saved.startPoint = header.DiskInfo->StartScanPoint;
    saved.endPoint = header.DiskInfo->EndScanPoint;
  }
  reader.ReadEntries([&](const Entry& entry, double) {
    // The name is copied out within the callback, and returning true asks for the next entry.
    saved.names.push_back(entry.Text(EntryKey::FileName));
    return true;
  });
  return saved;
}

// The deep scan's record: a write about a minute after a progress report, one pending at a time,
// one at the end; the range's end byte as the scan was started with it (0: to the end of the
// disk), so a resumed scan neither stops early nor counts as finished; a resumed scan's record
// keeps the earlier entries first.
TEST_F(ScanRecord, AutosaveWritesAfterAMinuteAndAtTheEndAndContinuesASavedRecord) {
  NSDiskModelPtr disk = Disk();
  std::vector<std::pair<std::function<void()>, int>> armed;
  // Stands in for a timer: the work and its delay are kept in a list, and the test runs an item
  // when it wants the minute to be over. Nothing here waits in real time.
  auto schedule = [&](std::function<void()> work, int delayMs) { armed.emplace_back(std::move(work), delayMs); };
  const std::string path = folder.file("Camera");
  auto record = ScanRecordAutosave::Create(schedule);
  record->Open(path, MakeDiskInfo(*disk, 1, {"IMAGE"}, std::nullopt, std::nullopt, std::nullopt), true);
  record->AddFile(Deep(0, 4096, 100, "jpg", "1.jpg"));
  EXPECT_FALSE(std::filesystem::exists(path)) << "nothing is written before a write is due";

  record->Post(4096, 1048576, 0);
  record->Post(8192, 1048576, 0);
  // Two reports came but one write was armed. The write takes the state at the time it runs, so
  // the record below shows 8192, the later report, and not the 4096 that armed it.
  ASSERT_EQ(armed.size(), 1u) << "one write pending at a time";
  EXPECT_EQ(armed[0].second, 60000);
  armed[0].first();
  // Running the armed work does not by itself mean the file is complete; the record may be read
  // back only after this wait.
  record->WaitForWrite();
  EXPECT_EQ(ReadSaved(path), (SavedRecord{"Camera", "8192", "1048576", "0", {"1.jpg"}}));

  record->AddFile(Deep(0, 8192, 100, "png", "2.png"));
  record->AddFile(NSFileData::CreateDeep(nullptr, ""));  // no record: adds nothing
  record->Post(12288, 1048576, 0);
  ASSERT_EQ(armed.size(), 2u) << "the first report after a write arms the next";
  // The end's write goes out while the second timer is still armed. It must carry both files and
  // the latest position at once, and leave nothing pending, which the next line checks.
  ASSERT_TRUE(record->Flush());  // the scan ended
  EXPECT_FALSE(record->isFlushPending());
  EXPECT_EQ(ReadSaved(path), (SavedRecord{"Camera", "12288", "1048576", "0", {"1.jpg", "2.png"}}));

  // Resumed: the saved "DiskInfo" and entries stay, the new files and range follow.
  auto resumed = ScanRecordAutosave::Create(schedule);
  // Opening the existing path again with a new object plays a later run of the program. The
  // earlier entries have to come from the file, since this object was told of just one carved
  // file.
  resumed->Open(path, MakeDiskInfo(*Disk(), 1, {"IMAGE"}, std::nullopt, std::nullopt, std::nullopt), true);
  resumed->AddFile(Deep(0, 16384, 100, "gif", "3.gif"));
  resumed->Post(16384, 1048576, 2097152);
  ASSERT_TRUE(resumed->Flush());
  ASSERT_TRUE(resumed->Flush());  // writing again copies the earlier entries once
  EXPECT_EQ(ReadSaved(path), (SavedRecord{"Camera", "16384", "1048576", "2097152", {"1.jpg", "2.png", "3.gif"}}));
  // This is the timer armed by the first object, run after the second one has written three
  // entries. Were it to write its own state, the record would fall back to two names.
  armed[1].first();  // outdated by the end's write: changes nothing
  record->WaitForWrite();
  EXPECT_EQ(ReadSaved(path).names.size(), 3u);
}

TEST_F(ScanRecord, AutosaveBeforeAnyProgressOrWithoutAFolder) {
  NSDiskModelPtr disk = Disk();
  // Any use of the timer fails the test: without a progress report there is nothing to arm a
  // delayed write, and the two records here are written by Flush alone or not at all.
  auto noSchedule = [](std::function<void()>, int) { FAIL() << "no progress, no timer"; };
  const std::string path = folder.file("Early");
  auto record = ScanRecordAutosave::Create(noSchedule);
  record->Open(path, MakeDiskInfo(*disk, 1, {"IMAGE"}, std::nullopt, std::nullopt, std::nullopt), true);
  record->AddFile(Deleted("a.jpg", "/", 5, 1));
  ASSERT_TRUE(record->Flush());
  // The three range keys are absent and not zero, because no position was reported before the
  // write; a reader can tell this from a scan that stands at byte 0.
  EXPECT_EQ(ReadSaved(path), (SavedRecord{"Camera", std::nullopt, std::nullopt, std::nullopt, {"a.jpg"}}));

  auto memoryOnly = ScanRecordAutosave::Create(noSchedule);
  memoryOnly->Open(std::nullopt, MakeDiskInfo(*disk, 1, {}, std::nullopt, std::nullopt, std::nullopt), true);
  // Without a path there is nowhere to write, and Flush says so by returning false, without arming
  // a retry.
  EXPECT_FALSE(memoryOnly->Flush());
}

// The quick way through XML records hands on what the general reader does: the forms it takes
// read the same, and at any other it gives up after the entries it handed on, the general reader
// taking over from there (or refusing the record).
TEST_F(ScanRecord, QuickXmlReadingGivesWhatTheGeneralReaderGives) {
  // The head stops inside the open "ScanData" array, so that entries can be appended and closed by
  // the tail. Each case puts its text between a plain first entry and a plain last one: the first
  // shows what was handed on before a form that is not taken, the last that reading went on after
  // it.
  const std::string head =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
      "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist version=\"1.0\">\n<dict>\n\t<key>DiskInfo</key>"
      "<dict><key>MediaName</key><string>Camera</string><key>ScanFileType</key><array><string>IMAGE</string></array>"
      "</dict>\n\t<key>Version</key><string>300</string>\n\t<key>ScanData</key>\n\t<array>\n";
  const std::string first = "\t\t<dict>\n\t\t\t<key>Type</key>\n\t\t\t<string>DeletedFile</string>\n\t\t</dict>\n";
  const std::string last = "<dict><key>FileName</key><string>last</string></dict>";
  const std::string tail = "\n\t</array>\n</dict>\n</plist>\n";
  struct Case {
    const char* label;
    std::string middle;  // between the first and the last entry
    bool quickWhole;     // read by the quick way to the end
  };
  // The cases marked false include sound XML, such as comments and CDATA, as well as broken text.
  // The flag tells whether the quick way gets through, not whether the record is valid; in both
  // kinds the two routes must agree.
  const Case cases[] = {
      {"plain", "<dict><key>FileName</key><string>b c</string></dict>", true},
      {"entities and references",
       "<dict><key>FileName</key><string>a&amp;b&lt;c&gt;&quot;&apos;&#65;&#x42;&#x20AC;&#128512;]></string></dict>",
       true},
      {"UTF-8", "<dict><key>Path</key><string>/Bilder/Grüße/日本/😀</string></dict>", true},
      {"truth values, numbers and dates",
       "<dict><key>DeleteMark</key><true/><key>isAPFS</key><false></false><key>FileSize</key><integer>12</integer>"
       "<key>Offset</key><real>1.5</real><key>WriteTime</key><date>2020-01-01T00:00:00Z</date></dict>",
       true},
      {"containers and data as values",
       "<dict><key>FileName</key><array><string>x</string></array><key>Path</key><dict><key>a</key>"
       "<string>b</string></dict><key>Extname</key><data>AAAA</data></dict>",
       true},
      {"a value without its key, a key taking two values",
       "<dict><string>lost</string><key>FileName</key><string>x</string><string>y</string></dict>", true},
      {"empty elements", "<dict><key>FileName</key><string/><key/><string>z</string></dict><dict/>", true},
      {"blanks in tags", "<dict ><key >FileName</key\n><string>x</string\t></dict >", true},
      {"items that are no entries", "<string>not an entry</string><array><dict/></array><true/>", true},
      {"text between elements", "<dict>junk<key>FileName</key>more &amp; more<string>x</string></dict>", true},
      {"comment", "<dict><!-- note --><key>FileName</key><string>x</string></dict>", false},
      {"CDATA", "<dict><key>FileName</key><string><![CDATA[a<b]]></string></dict>", false},
      {"carriage return", "<dict><key>FileName</key><string>a\r\nb\rc</string></dict>", false},
      {"attribute", "<dict id=\"1\"><key>FileName</key><string>x</string></dict>", false},
      {"namespace prefix", "<x:dict xmlns:x=\"urn:x\"><key>FileName</key><string>x</string></x:dict>", false},
      {"processing instruction", "<?note x?><dict><key>FileName</key><string>x</string></dict>", false},
      {"control character", "<dict><key>FileName</key><string>a\x01z</string></dict>", false},
      {"malformed UTF-8", "<dict><key>FileName</key><string>a\xC3(z\xE2\x82</string></dict>", false},
      {"C1 control and noncharacter", "<dict><key>FileName</key><string>\xC2\x85&#xFFFE;</string></dict>", false},
      {"unknown entity", "<dict><key>FileName</key><string>&nbsp;</string></dict>", false},
      {"reference to no character", "<dict><key>FileName</key><string>&#0;&#x110000;</string></dict>", false},
      {"end of a CDATA section in text", "<dict><key>FileName</key><string>a]]>b</string></dict>", false},
      {"mismatched end", "<dict><key>FileName</key><string>x</strin></dict>", false},
      {"element in a key", "<dict><key>File<b/>Name</key><string>x</string></dict>", false},
      {"element in a text", "<dict><key>FileName</key><string>a<b>c</b>d</string></dict>", false},
  };
  for (const Case& c : cases) {
    const std::string path = Write("quick.plist", head + first + c.middle + last + tail);
    // Comparing the two routes' text covers what a caller sees, including the switch from one
    // reader to the other. The direct call below then shows which of them did the work, which
    // equal results alone would hide.
    EXPECT_EQ(ReadEntriesText(path, ScanRecordReader::XmlRoute::quick),
              ReadEntriesText(path, ScanRecordReader::XmlRoute::general))
        << c.label;
    const QuickXmlEntries quick = ReadQuickXmlEntries(path, [](const Entry&, double) { return true; });
    EXPECT_EQ(quick.result == QuickXmlEntries::Result::done, c.quickWhole) << c.label;
    if (!c.quickWhole) {
      // Exactly one entry was handed on, the one before the form not taken. A count of 0 would
      // mean it gave up too early, and 2 that it passed on an entry it could not vouch for, which
      // the general reader would then not see again.
      EXPECT_EQ(quick.handedOn, 1u) << c.label;
    }
  }
  // A record read in several chunks: characters, references and tags across every chunk's end.
  std::string many = head;
  // The padding of 0 to 6 letters and the growing number shift the two-, three- and four-byte
  // characters and the references against the chunk ends, so that different parts of an entry fall
  // on them. The whole text comes to nearly a megabyte.
  for (int i = 0; i < 12000; ++i)
    many += "<dict><key>FileName</key><string>" + std::string(static_cast<size_t>(i % 7), 'x') + "Grüße&amp;😀&#x20AC;" +
            std::to_string(i) + "</string></dict>\n";
  const std::string manyPath = Write("many.plist", many + tail);
  const std::string general = ReadEntriesText(manyPath, ScanRecordReader::XmlRoute::general);
  EXPECT_EQ(ReadEntriesText(manyPath, ScanRecordReader::XmlRoute::quick), general);
  // Entry 11999 has one padding letter, as 11999 is 7 times 1714 plus 1. Finding its full name
  // shows that the general reader got to the end, so the equality above is not that of two texts
  // cut short alike.
  EXPECT_NE(general.find("FileName=xGrüße&😀€11999;"), std::string::npos);
  EXPECT_EQ(ReadQuickXmlEntries(manyPath, [](const Entry&, double) { return true; }).handedOn, 12000u);
  // Whole documents: other prologs, a root without entries, entries after other keys, cut short.
  const std::string body = first + "<dict><key>FileName</key><string>b</string></dict>" + last + tail;
  const std::string plainHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>";
  // Several values have a type their key does not call for: an integer end point, a dictionary as
  // the kind, and a list of file types with a dictionary and a truth value in it. Both routes must
  // turn them into the same text or leave them out alike.
  const std::string diskInfo =
      "<key>DiskInfo</key><dict><key>EndScanPoint</key><integer>9</integer><key>MediaName</key><string>Cam &amp; "
      "Co</string><key>ScanFileType</key><array><string>IMAGE</string><dict/><true/></array><key>VolumeKind</key>"
      "<dict/><key>Version</key><string>2.0</string></dict>";
  const std::string version = "<key>Version</key><string>300</string>";
  // The order matters in one place: the header check below takes the document at index 13, the
  // first with "DiskInfo" before the entries and "Version" after them. New documents belong after
  // it, or that index has to move along.
  const std::string documents[] = {
      plainHead + "<key>ScanData</key><array>" + body,
      plainHead + "<key>ScanData</key><array/><key>More</key><string>x</string></dict></plist>",
      plainHead + "<key>ScanData</key><string>x</string><key>Other</key><array>" + body,
      plainHead + "<key>Version</key><string>300</string></dict></plist>",
      plainHead + "<key>Version</key></dict></plist>",
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist><dict><key>ScanData</key><array>" + body,
      "\xEF\xBB\xBF" + plainHead + "<key>ScanData</key><array>" + body,
      "<plist version=\"1.0\"><dict><key>ScanData</key><array>" + body,
      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><plist><dict><key>ScanData</key><array>" + body,
      plainHead + "<key>ScanData</key><array>" + first + "<dict><key>FileName</key><string>cu",
      plainHead + "<key>ScanData</key><array>" + first + first,
      plainHead + "<!-- note --><key>ScanData</key><array>" + body,
      // Malformed UTF-8 where no reader looks, which the general one decodes ahead and refuses.
      plainHead + "<key>ScanData</key><array>" + body + "<!-- \xC3( -->",
      // Headers of older programs, whose keys come sorted: "Version" after the entries.
      plainHead + diskInfo + "<key>ScanData</key><array>" + first + "</array>" + version + "</dict></plist>",
      plainHead + "<key>ScanData</key><array>" + first + "</array>" + diskInfo + version + "</dict></plist>",
      plainHead + diskInfo + "<key>ScanData</key><array>" + first + "</array><key>Version</key><integer>2</integer>" +
          "<key>ScanData</key><array/><key>Version</key><dict/></dict></plist>",
      plainHead + "<key>DiskInfo</key><array/><key>ScanData</key><array/>" + version + "</dict></plist>",
      plainHead + diskInfo + "<key>ScanData</key><array>" + first + "</array><!-- c -->" + version + "</dict></plist>",
      plainHead + diskInfo + "<key>ScanData</key><array>" + first + "</array>" + version,
      plainHead + diskInfo + "<key>ScanData</key><array>" + first + "</array>" + version + "</dict></plist>\xC3(",
  };
  // An older program's header is read the quick way past the entries.
  ScanRecordHeader header;
  // Called directly, so that success means the quick way itself got past the entries to "Version";
  // ReadHeaderText would not show whether the general reader had stepped in.
  EXPECT_TRUE(ReadQuickXmlHeader(Write("old.plist", documents[13]), header, false));
  EXPECT_EQ(header.Version, "300");
  ASSERT_TRUE(header.DiskInfo);
  EXPECT_EQ(header.DiskInfo->MediaName, "Cam & Co");
  // Of the three items in the list, the text is kept, the empty dictionary is dropped and the
  // truth value becomes the word "true".
  EXPECT_EQ(header.DiskInfo->ScanFileType, std::vector<std::string>({"IMAGE", "true"}));
  for (const std::string& document : documents) {
    const std::string path = Write("whole.plist", document);
    EXPECT_EQ(ReadEntriesText(path, ScanRecordReader::XmlRoute::quick),
              ReadEntriesText(path, ScanRecordReader::XmlRoute::general))
        << document;
    // The header is read both ways for each document, as stopping after "DiskInfo" and reading on
    // to "Version" can meet different parts of it, for instance a comment that lies between the
    // entries and the version.
    for (const bool diskInfoOnly : {false, true}) {
      EXPECT_EQ(ReadHeaderText(path, diskInfoOnly, ScanRecordReader::XmlRoute::quick),
                ReadHeaderText(path, diskInfoOnly, ScanRecordReader::XmlRoute::general))
          << document;
    }
  }
}

TEST(ScanRecordRules, NumbersTruthAndModes) {
  // NumberOf reads as far as it can: leading blanks and a sign are taken, reading stops at the
  // first other character, no digits give 0, and a value out of range becomes the nearest limit.
  // This is looser than the check on entry numbers, which refuses "+90" and "12abc".
  const std::vector<std::pair<std::string, int64_t>> numbers{{"42", 42},
                                                             {"  -17x", -17},
                                                             {"+8", 8},
                                                             {"", 0},
                                                             {"abc", 0},
                                                             {"12abc34", 12},
                                                             {"99999999999999999999", INT64_MAX},
                                                             {"-99999999999999999999", INT64_MIN},
                                                             {"-9223372036854775808", INT64_MIN}};
  for (const auto& [text, value] : numbers) EXPECT_EQ(NumberOf(text), value) << text;
  EXPECT_EQ(Number32Of("4096"), 4096);
  // 5000000000 would fit 64 bits, so the limit is applied for 32 bits and the value is not cut
  // down to its low half.
  EXPECT_EQ(Number32Of("5000000000"), INT32_MAX);
  // A text counts as true by its beginning: a digit from 1 to 9 or a letter such as Y or T, with a
  // leading blank allowed. "-1" is false although it is a number other than zero.
  for (const char* yes : {"1", "9", "YES", "yes", "true", "T", " 7"}) EXPECT_TRUE(BoolOf(yes)) << yes;
  for (const char* no : {"0", "", "NO", "false", "-1", "x"}) EXPECT_FALSE(BoolOf(no)) << no;
  EXPECT_EQ(ScanModeOf("E_Scan_Depth"), 1);
  EXPECT_EQ(ScanModeOf("E_Scan_File"), 0);
  EXPECT_EQ(ScanModeOf("E_Scan_Form"), 2);
  // An empty recovery type gives mode 2, the same outcome as in the binary record above that lacks
  // the key.
  EXPECT_EQ(ScanModeOf(""), 2);
  for (int64_t mode : {0, 1, 2}) EXPECT_EQ(ScanModeOf(RecoveryTypeOf(mode)), mode);
  EXPECT_TRUE(IsNewerVersion(std::string("301")));
  EXPECT_FALSE(IsNewerVersion(std::string("300")));
  // A record without a version counts as old and is read; only one that states a number above 300
  // is turned away.
  EXPECT_FALSE(IsNewerVersion(std::nullopt));
}

TEST(ScanRecordRules, AutomaticRecordNameIsOneSafeComponent) {
  // A slash or a zero byte becomes an underscore, so a disk's name cannot lead out of the folder.
  // "." and ".." get an underscore in front because they name folders, while ".._.._etc_passwd" is
  // an ordinary name and stays as it is. The length is given for "a\0b", or the string would end
  // at the zero.
  const std::vector<std::pair<std::string, std::string>> names{{"Camera", "Camera"},
                                                               {"../../etc/passwd", ".._.._etc_passwd"},
                                                               {"..", "_.."},
                                                               {".", "_."},
                                                               {"", "_"},
                                                               {std::string("a\0b", 3), "a_b"},
                                                               {"Ü disk", "Ü disk"}};
  for (const auto& [disk, file] : names) EXPECT_EQ(RecordFileName(disk), file) << disk;
  std::string longName;
  // This makes 400 bytes, over the 255 that a file name may have on common file systems. The limit
  // is odd and each character has two bytes, so a cut at exactly 255 would split one; an even size
  // shows that it did not.
  for (int i = 0; i < 200; ++i) longName += "é";  // two bytes each
  const std::string cut = RecordFileName(longName);
  EXPECT_LE(cut.size(), 255u);
  EXPECT_EQ(cut.size() % 2, 0u) << "cut between characters";
  EXPECT_EQ(AutomaticRecordPath(std::string("/cache/rec"), "a/b"), "/cache/rec/a_b");
  EXPECT_EQ(AutomaticRecordPath(std::nullopt, "a"), std::nullopt);
  // An empty base folder counts as no folder. Joining it with the name would give a relative path,
  // and the record would land wherever the program happened to be running.
  EXPECT_EQ(AutomaticRecordPath(std::string(""), "a"), std::nullopt);
}

}  // namespace
