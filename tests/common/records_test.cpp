/*
 * Pins how deleted-file and deep-scan records become text and come back. The writing tests compare
 * whole strings, so spacing, member order and the quoting of numbers are fixed along with the
 * values. The reading tests feed in half numbers, wrong value types and broken JSON, and expect a
 * best-effort value or the initial one instead of an error. One test sets the limits on the size
 * and member count of a text, and the last joins record texts into a batch.
 */
#include <gtest/gtest.h>

#include "NSDeepScanFileModel.h"
#include "NSDeletedFileModel.h"
#include "ResultBatch.h"

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

TEST(DeletedFileRecord, WritesTheRecordTextByteForByte) {
  NSDeletedFileModel record;
  // Quote and backslash gain a backslash, 0x01 becomes a six-byte unicode escape, newline takes
  // its short form, and the UTF-8 bytes C3 A9 pass through as they are. A C++ hex escape swallows
  // every hex digit after it, so the dot also serves to end \xA9.
  record.FileName = "a\"b\\c\x01\n\xC3\xA9.txt";
  record.Path = "/DCIM/100/";
  record.WriteTime = "2021-03-04 05:06:07";
  record.FileSize = 18446744073709551615ULL;
  record.StartCluster = 7;
  record.PerRecoverSuccess = -1;
  record.FileRecord = 42;
  record.DeleteMark = true;
  EXPECT_EQ(record.JsonData(),
            "{\"FileName\":\"a\\\"b\\\\c\\u0001\\n\xC3\xA9.txt\", \"Path\":\"/DCIM/100/\", "
            "\"WriteTime\":\"2021-03-04 05:06:07\", \"FileSize\":\"18446744073709551615\", "
            "\"StartCluster\":\"7\", \"PerRecoverSuccess\":\"-1\", \"FileRecord\":\"42\", \"DeleteMark\":\"1\"}");
}

// Members still at their initial values are written too, numbers and the flag as a quoted 0, so
// the text has the same eight members whatever the record holds.
TEST(DeletedFileRecord, InitialRecordText) {
  EXPECT_EQ(NSDeletedFileModel().JsonData(),
            "{\"FileName\":\"\", \"Path\":\"\", \"WriteTime\":\"\", \"FileSize\":\"0\", \"StartCluster\":\"0\", "
            "\"PerRecoverSuccess\":\"0\", \"FileRecord\":\"0\", \"DeleteMark\":\"0\"}");
}

TEST(DeletedFileRecord, RoundTripsThroughItsText) {
  NSDeletedFileModel record;
  record.FileName = "quote\" back\\ tab\t \xE4\xB8\xAD";
  record.Path = "dir/";
  record.WriteTime = "1999-12-31 23:59:59";
  record.FileSize = 123456789;
  // This is 2^64 - 16, so the text holds -16 and reading wraps it back to the same unsigned value.
  record.StartCluster = 0xFFFFFFFFFFFFFFF0ULL;  // written signed, reads back as the same bits
  record.PerRecoverSuccess = -1;
  record.FileRecord = 99;
  record.DeleteMark = true;
  EXPECT_EQ(NSDeletedFileModel::JsonToObj(record.JsonData()), record);
}

TEST(DeepScanRecord, WritesTheRecordTextByteForByte) {
  NSDeepScanFileModel record;
  record.Base = 1048576;
  record.Offset = 4096;
  record.FileSize = 100;
  record.ReadBlockSize = 8388608;
  record.ScanBlockSize = 512;
  record.Extname = "jpg";
  record.VolumeName = "sdb1";
  EXPECT_EQ(record.JsonData(),
            "{\"Base\":\"1048576\", \"Offset\":\"4096\", \"FileSize\":\"100\", \"ReadBlockSize\":\"8388608\", "
            "\"ScanBlockSize\":\"512\", \"Extname\":\"jpg\", \"VolumeName\":\"sdb1\"}");
  EXPECT_EQ(NSDeepScanFileModel::JsonToObj(record.JsonData()), record);
}

TEST(DeepScanRecord, LargeUnsignedValuesAreWrittenSignedAndReadBack) {
  NSDeepScanFileModel record;
  // With all bits set the signed text is -1, which is looked for below. The deleted-file FileSize
  // differs: its largest value is written unsigned.
  record.Base = std::numeric_limits<uint64_t>::max();
  record.ScanBlockSize = -5;
  EXPECT_NE(record.JsonData().find("\"Base\":\"-1\""), std::string::npos);
  EXPECT_EQ(NSDeepScanFileModel::JsonToObj(record.JsonData()), record);
}

// One member of a deleted-file record text and what reading it gives.
struct LenientCase {
  const char* text;
  // A member the text leaves out is expected at 0 or false, so each row also checks that reading
  // one member leaves the other two alone.
  uint64_t fileSize;
  int64_t perRecover;
  bool deleteMark;
};

class DeletedFileLenientRead : public testing::TestWithParam<LenientCase> {};

TEST_P(DeletedFileLenientRead, ReadsNumbersAndTruthLikeTheService) {
  const auto& c = GetParam();
  const auto record = NSDeletedFileModel::JsonToObj(std::string(c.text));
  EXPECT_EQ(record.FileSize, c.fileSize) << c.text;
  EXPECT_EQ(record.PerRecoverSuccess, c.perRecover) << c.text;
  EXPECT_EQ(record.DeleteMark, c.deleteMark) << c.text;
}

// Numbers are read as signed 64-bit: white space and a plus are skipped, reading stops at the
// first non-digit, and overflow saturates. So "12abc" gives 12, "-1" wraps to 2^64 - 1 in the
// unsigned FileSize, and twenty nines give the largest int64_t, not the largest uint64_t. For the
// flag, white space, a sign and zeros are skipped and the next character decides: " -007" is true
// through its 7, "000" is false. Text after the closing brace voids the whole record, so FileSize
// stays 0 there, not 5.
INSTANTIATE_TEST_SUITE_P(
    Table, DeletedFileLenientRead,
    testing::Values(
        LenientCase{R"({"FileSize":"12abc"})", 12, 0, false},
        LenientCase{R"({"FileSize":"abc"})", 0, 0, false},
        LenientCase{R"({"FileSize":"  +77 "})", 77, 0, false},
        LenientCase{R"({"FileSize":"-1"})", 18446744073709551615ULL, 0, false},
        LenientCase{R"({"FileSize":"99999999999999999999"})", 9223372036854775807ULL, 0, false},
        LenientCase{R"({"PerRecoverSuccess":"-99999999999999999999"})", 0, std::numeric_limits<int64_t>::min(), false},
        LenientCase{R"({"PerRecoverSuccess":"-9223372036854775808"})", 0, std::numeric_limits<int64_t>::min(), false},
        LenientCase{R"({"PerRecoverSuccess":"9223372036854775807"})", 0, std::numeric_limits<int64_t>::max(), false},
        LenientCase{R"({"FileSize":12})", 0, 0, false},     // a number is not a text
        LenientCase{R"({"FileSize":null})", 0, 0, false},
        LenientCase{R"({"DeleteMark":"1"})", 0, 0, true},
        LenientCase{R"({"DeleteMark":"0"})", 0, 0, false},
        LenientCase{R"({"DeleteMark":""})", 0, 0, false},
        LenientCase{R"({"DeleteMark":" -007"})", 0, 0, true},
        LenientCase{R"({"DeleteMark":"000"})", 0, 0, false},
        LenientCase{R"({"DeleteMark":"YES"})", 0, 0, true},
        LenientCase{R"({"DeleteMark":"true"})", 0, 0, true},
        LenientCase{R"({"DeleteMark":"no"})", 0, 0, false},
        LenientCase{R"({"DeleteMark":1})", 0, 0, false},
        LenientCase{R"([1,2])", 0, 0, false},
        LenientCase{R"(not json)", 0, 0, false},
        LenientCase{R"({"FileSize":"5"} trailing)", 0, 0, false}));

// A member that is present but empty counts the same as one that is absent.
TEST(DeletedFileRecord, EmptyTextsKeepInitialValues) {
  const auto record = NSDeletedFileModel::JsonToObj(std::string(R"({"FileName":"", "PerRecoverSuccess":""})"));
  EXPECT_EQ(record, NSDeletedFileModel());
}

// The value is 2^32, whose low 32 bits are all zero: plain truncation would give 0, while
// saturation gives 2147483647, or -2147483648 for the negative text.
TEST(DeepScanRecord, ScanBlockSizeSaturatesAtThirtyTwoBits) {
  EXPECT_EQ(NSDeepScanFileModel::JsonToObj(std::string(R"({"ScanBlockSize":"4294967296"})")).ScanBlockSize,
            std::numeric_limits<int32_t>::max());
  EXPECT_EQ(NSDeepScanFileModel::JsonToObj(std::string(R"({"ScanBlockSize":"-4294967296"})")).ScanBlockSize,
            std::numeric_limits<int32_t>::min());
}

// A record text is read only up to a bound that the longest record a scan writes still fits: a
// name under 1,024 NTFS folders of 255 characters, each written as six bytes. Past the bound, or
// past a smaller one for texts of another shape (read through a document, some fifty times their
// size), the text gives an empty record.
TEST(DeletedFileRecord, RecordTextsAreReadUpToABound) {
  const std::string controls(255, '\x01');
  NSDeletedFileModel longest;
  longest.FileName = controls;
  // Each folder takes 255 * 6 + 2 = 1,532 bytes in the text, as the backslash is doubled, so 1,024
  // of them make 1,568,768 bytes.
  for (int depth = 0; depth < 1024; ++depth) longest.Path += controls + "\\";
  longest.FileSize = 5;
  const std::string longestText = longest.JsonData();
  // Stops the test if the text came out shorter than planned, since the first case would then say
  // nothing about the bound.
  ASSERT_GT(longestText.size(), size_t{1500000});
  NSDeletedFileModel small;
  small.FileName = "a.txt";
  small.FileSize = 5;
  const std::string padding(size_t{2} << 20, 'x');
  // Position 1 is just after the opening brace. The padding alone is 2 MiB, so the whole text is
  // longer than that.
  const std::string padded = small.JsonData().insert(1, "\"Padding\":\"" + padding + "\", ");
  // A member costs some forty bytes when read: a text of tiny members is refused past a record's
  // worth of them, unless it is short enough for a document.
  std::string manyMembers = small.JsonData();
  // Each round adds nine characters, and the loop stops early enough that the finished text stays
  // just under 2 MiB. It holds some 233,000 members, so their number is what counts here.
  std::string tinyMembers;
  while (tinyMembers.size() < (size_t{2} << 20) - manyMembers.size() - 16) tinyMembers += R"(, "a": "")";
  manyMembers.insert(manyMembers.size() - 1, tinyMembers);
  std::string fewMembers = small.JsonData();
  // Nine characters per member, so the cut falls between members and leaves exactly 200.
  fewMembers.insert(fewMembers.size() - 1, tinyMembers.substr(0, 200 * 9));
  // The unquoted 1 is what gives this text another shape; the padded variant adds 64 KiB to the
  // same members.
  const std::string otherShape = R"({"FileSize":"5", "Number":1, "FileName":"a.txt"})";
  const std::string otherShapePadded =
      R"({"FileSize":"5", "Number":1, "Padding":")" + padding.substr(0, 64 << 10) + R"(", "FileName":"a.txt"})";
  const struct {
    const char* what;
    const std::string& text;
    NSDeletedFileModel expected;
  } cases[] = {
      {"the longest record a scan writes", longestText, longest},
      {"a record padded past the bound", padded, NSDeletedFileModel()},
      {"a record of more members than a record holds", manyMembers, NSDeletedFileModel()},
      {"a short record of many members", fewMembers, small},
      {"a short record of another shape", otherShape, small},
      {"a record of another shape past its bound", otherShapePadded, NSDeletedFileModel()},
  };
  // Compared inside EXPECT_TRUE so that a failure shows the case name and does not print records
  // of more than a megabyte.
  for (const auto& c : cases) EXPECT_TRUE(NSDeletedFileModel::JsonToObj(c.text) == c.expected) << c.what;
}

// Record texts go in as they are, parted by a comma without a space, unlike the comma and space
// between members.
TEST(ResultBatch, JoinsRecordTextsUnchanged) {
  NSDeepScanFileModel a;
  a.Extname = "png";
  NSDeepScanFileModel b;
  b.Extname = "zip";
  EXPECT_EQ(BuildResultBatch({a.JsonData()}), "{\"FileList\":[" + a.JsonData() + "]}");
  EXPECT_EQ(BuildResultBatchFromRecords(std::vector<NSDeepScanFileModel>{a, b}),
            "{\"FileList\":[" + a.JsonData() + "," + b.JsonData() + "]}");
}

}  // namespace
