// The batch reader the application takes records in with gives what the document reader gave.
#include <gtest/gtest.h>

#include "FlatBatchReader.h"
#include "NSDeepScanFileModel.h"
#include "NSDeletedFileModel.h"
#include "ResultBatch.h"

#include <json/value.h>

#include <string>
#include <vector>

namespace {

// The reference side of the comparisons: parses the batch into a Json::Value document and converts
// it element by element. Expected records come from here, so the table below needs none written
// out.
template <typename Record>
std::vector<Record> ThroughDocument(std::string_view batch) {
  std::vector<Record> records;
  ForEachBatchRecord(batch, [&](const Json::Value& element) { records.push_back(Record::JsonToObj(element)); });
  return records;
}

// Collects what the reader hands to its callback, in the order of the calls. The record arrives as
// an rvalue and is moved into the vector.
std::vector<NSDeletedFileModel> DeletedRecords(std::string_view batch) {
  std::vector<NSDeletedFileModel> records;
  ForEachDeletedFileRecord(batch, [&](NSDeletedFileModel&& record) { records.push_back(std::move(record)); });
  return records;
}

std::vector<NSDeepScanFileModel> DeepRecords(std::string_view batch) {
  std::vector<NSDeepScanFileModel> records;
  ForEachDeepScanFileRecord(batch, [&](NSDeepScanFileModel&& record) { records.push_back(std::move(record)); });
  return records;
}

// Reads the batch as both kinds, whichever kind it holds. Both kinds have a FileSize, so a
// deep-scan record of size 100 read as a deleted-file record keeps the 100 and leaves the members
// it lacks at their initial values.
void ExpectSameAsDocument(std::string_view batch) {
  EXPECT_EQ(DeletedRecords(batch), ThroughDocument<NSDeletedFileModel>(batch)) << batch;
  EXPECT_EQ(DeepRecords(batch), ThroughDocument<NSDeepScanFileModel>(batch)) << batch;
}

struct BatchCase {
  const char* name;
  std::string text;
  bool readStraight;  // the text has the service's shape: no document is built for it
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of BatchCase.
// Without it a failure would show the bytes of the object in place of the case name.
void PrintTo(const BatchCase& c, std::ostream* out) { *out << c.name; }

class BatchReadStraight : public testing::TestWithParam<BatchCase> {};

// Checks the route and the result apart. A text that is not simple must still give the document
// reader's records, so a wrong IsSimple answer shows up even where the records agree.
TEST_P(BatchReadStraight, GivesTheRecordsOfTheDocumentReader) {
  const BatchCase& c = GetParam();
  EXPECT_EQ(FlatBatchReader(c.text).IsSimple(), c.readStraight);
  ExpectSameAsDocument(c.text);
}

// Same member order and spacing as JsonData writes. The adjacent raw literals are joined by the
// compiler, so no line break gets into the text.
const std::string kDeleted =
    R"({"FileName":"a.txt", "Path":"/Docs/", "WriteTime":"2024-01-02 03:04:05", "FileSize":"12", )"
    R"("StartCluster":"5", "PerRecoverSuccess":"100", "FileRecord":"0", "DeleteMark":"1"})";
const std::string kDeep =
    R"({"Base":"1048576", "Offset":"4096", "FileSize":"100", "ReadBlockSize":"8388608", "ScanBlockSize":"512", )"
    R"("Extname":"jpg", "VolumeName":"sdb1"})";

// The simple texts may have white space, escapes, unknown or repeated members and invalid UTF-8,
// as long as each value is a quoted text. A surrogate pair becomes one character: d83d and de00
// give 0x10000 + (0x3D << 10) + 0x200 = U+1F600. In the duplicate case the second FileName is
// empty and still wins, so an empty text has to replace the earlier "a" and cannot just be
// skipped. The other rows hold values of other types, extra root members or broken syntax.
INSTANTIATE_TEST_SUITE_P(
    Table, BatchReadStraight,
    testing::Values(
        BatchCase{"both record kinds", "{\"FileList\":[" + kDeleted + "," + kDeep + "]}", true},
        BatchCase{"empty list", R"({"FileList":[]})", true}, BatchCase{"empty record", R"({"FileList":[{}]})", true},
        BatchCase{"white space everywhere", " \r\n{ \"FileList\" :\t[ { \"FileName\" : \"x\" } , {} ] } \n", true},
        BatchCase{"escapes", R"({"FileList":[{"FileName":"q\" b\\ s\/ \b\f\n\r\t e","Path":"\u0041\u00e9\u4e2d"}]})",
                  true},
        BatchCase{"surrogate pair", R"({"FileList":[{"FileName":"\ud83d\ude00.png","Extname":"\uD834\uDD1E"}]})", true},
        BatchCase{"NUL escape", R"({"FileList":[{"FileName":"a\u0000b","Path":"\u0000"}]})", true},
        BatchCase{"escaped key", R"({"FileList":[{"File\u004eame":"n","\u0042ase":"7"}]})", true},
        BatchCase{"members in any order",
                  R"({"FileList":[{"DeleteMark":"y","Extname":"z","FileName":"f","Base":"3"}]})", true},
        BatchCase{"unknown members", R"({"FileList":[{"Other":"1","FileName":"f","":"","fileName":"g"}]})", true},
        BatchCase{"duplicate keys: the last wins",
                  R"({"FileList":[{"FileName":"a","FileName":"","Base":"1","Base":"2"}]})", true},
        BatchCase{"empty texts", R"({"FileList":[{"FileSize":"","DeleteMark":"","Extname":""}]})", true},
        BatchCase{"lenient numbers and huge ones",
                  R"({"FileList":[{"FileSize":" +12abc","StartCluster":"-1","FileRecord":"99999999999999999999999",)"
                  R"("PerRecoverSuccess":"-99999999999999999999","ScanBlockSize":"4294967296","Base":"x"}]})",
                  true},
        BatchCase{"invalid UTF-8 is kept as bytes",
                  "{\"FileList\":[{\"FileName\":\"\xff\xfe\xc3(\x80\",\"Path\":\"\xed\xa0\x80\"}]}", true},
        BatchCase{"number value", R"({"FileList":[{"FileName":"f","FileSize":12}]})", false},
        BatchCase{"null, true and array values", R"({"FileList":[{"FileName":null,"Path":true,"Base":["1"]}]})", false},
        BatchCase{"nested object", R"({"FileList":[{"FileName":{"a":"b"},"Path":"p"}]})", false},
        BatchCase{"elements that are no objects", R"({"FileList":[1,"a",null,[],{"FileName":"f"}]})", false},
        BatchCase{"trailing comma", R"({"FileList":[{"FileName":"f"},]})", false},
        BatchCase{"comments", "{\"FileList\":[/* c */{\"FileName\":\"f\"}]} // end", false},
        BatchCase{"other root members", R"({"Other":1,"FileList":[{"FileName":"f"}]})", false},
        BatchCase{"duplicate list", R"({"FileList":[{"FileName":"a"}],"FileList":[{"FileName":"b"}]})", false},
        BatchCase{"text after the root", R"({"FileList":[{"FileName":"f"}]} tail)", false},
        BatchCase{"byte order mark", "\xEF\xBB\xBF{\"FileList\":[{\"FileName\":\"f\"}]}", false},
        BatchCase{"raw control character", "{\"FileList\":[{\"FileName\":\"a\tb\"}]}", false},
        BatchCase{"lone high surrogate", R"({"FileList":[{"FileName":"\ud800x"}]})", false},
        BatchCase{"high surrogate without a low one", R"({"FileList":[{"FileName":"\ud800\u0041"}]})", false},
        BatchCase{"lone low surrogate", R"({"FileList":[{"FileName":"\udc00"}]})", false},
        BatchCase{"short unicode escape", R"({"FileList":[{"FileName":"\u12"}]})", false},
        BatchCase{"unknown escape", R"({"FileList":[{"FileName":"\x41"}]})", false},
        BatchCase{"single quotes", R"({'FileList':[{'FileName':'f'}]})", false},
        BatchCase{"list is no array", R"({"FileList":{"FileName":"f"}})", false},
        BatchCase{"no list", R"({"Files":[{"FileName":"f"}]})", false},
        BatchCase{"missing comma", R"({"FileList":[{"FileName":"a"}{"FileName":"b"}]})", false},
        BatchCase{"missing colon", R"({"FileList":[{"FileName" "a"}]})", false},
        BatchCase{"unbalanced", R"({"FileList":[{"FileName":"a"}})", false}, BatchCase{"empty text", "", false},
        BatchCase{"not JSON", "FileList", false}));

// Tries every prefix from the empty text to the whole batch; only the full length is a complete
// document. The last name ends in a surrogate pair and an escaped quote, so some cuts fall inside
// an escape. The view is not NUL-terminated at the cut: the rest of the batch lies right behind
// it, and a reader running past the end would pick that up.
TEST(BatchReadStraight, EveryCutOfABatchGivesWhatTheDocumentReaderGives) {
  const std::string batch = "{\"FileList\":[" + kDeleted + ",\n" + kDeep + ", {\"FileName\":\"\\ud83d\\ude00\\\"\"}]}";
  for (size_t length = 0; length <= batch.size(); ++length)
    ExpectSameAsDocument(std::string_view(batch).substr(0, length));
}

TEST(BatchReadStraight, RecordsTheServiceWritesComeBackInOrder) {
  std::vector<NSDeletedFileModel> written;
  // 300 names of eight bytes make 2,400 steps through the values 1 to 255, so the cycle is
  // completed nine times.
  for (int i = 0; i < 300; ++i) {
    NSDeletedFileModel record;
    // Every byte value but NUL appears in some name; invalid UTF-8 and control characters too.
    for (int b = 0; b < 8; ++b) record.FileName += static_cast<char>(1 + (i * 8 + b) % 255);
    record.Path = "/dir" + std::to_string(i % 7) + "/";
    record.WriteTime = "2020-01-01 00:00:00";
    // Goes up to 299 * 2^40, far beyond 32 bits but still positive as a signed number.
    record.FileSize = static_cast<uint64_t>(i) << 40;
    // Sets the top bit for each i, so the signed texts run -1, -2, -3 and so on, and must wrap
    // back when read.
    record.StartCluster = ~static_cast<uint64_t>(i);
    record.PerRecoverSuccess = i % 2 == 0 ? -1 : 100;
    record.FileRecord = static_cast<uint64_t>(i);
    record.DeleteMark = i % 3 == 0;
    written.push_back(record);
  }
  const std::string batch = BuildResultBatchFromRecords(written);
  // What the service writes must stay on the route that builds no document. The next line compares
  // with the records themselves, not with the document reader.
  EXPECT_TRUE(FlatBatchReader(batch).IsSimple());
  EXPECT_EQ(DeletedRecords(batch), written);
}

// A reader that recurses once per bracket could run out of stack on these texts, or meet the
// parser's depth limit. The calls have to return normally and give nothing. The third text is
// balanced, so its depth is the only thing against it.
TEST(BatchReadStraight, DeepNestingGivesNoRecords) {
  for (const std::string& batch :
       {std::string(5000, '['), "{\"FileList\":[" + std::string(5000, '{'),
        "{\"FileList\":[{\"FileName\":" + std::string(5000, '[') + std::string(5000, ']') + "}]}"}) {
    EXPECT_TRUE(DeletedRecords(batch).empty());
    EXPECT_TRUE(DeepRecords(batch).empty());
    // The same texts given as a single record must lead to an initial record.
    EXPECT_TRUE(NSDeletedFileModel::JsonToObj(batch) == NSDeletedFileModel());
  }
}

}  // namespace
