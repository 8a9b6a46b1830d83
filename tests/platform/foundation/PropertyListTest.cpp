#include <gtest/gtest.h>
#include <plist/plist.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "PropertyList.h"
#include "TemporaryFolder.h"

using namespace foundation;

namespace foundation {
// Failures show the values as property-list text.
void PrintTo(const PlistValue& value, std::ostream* out) { *out << ToXml(value); }
}  // namespace foundation

namespace {

PlistValue EveryKind() {
  PlistValue root;
  root.set("Bool", PlistValue::Boolean(false));
  root.set("Negative", PlistValue::Integer(-5));
  root.set("Min", PlistValue::Integer(std::numeric_limits<int64_t>::min()));
  root.set("Max", PlistValue::Integer(std::numeric_limits<int64_t>::max()));
  root.set("Real", PlistValue::Real(0.1));
  root.set("Text", PlistValue::String("Größe <&> ]]> 文件"));
  root.set("Empty", PlistValue::String(""));
  root.set("Data", PlistValue::Data({0, 0x80, 0xff, 0, 'x'}));
  // XML dates carry whole seconds.
  root.set("Date", PlistValue::Date({1700000000}));
  root.set("Before2001", PlistValue::Date({86400}));
  root.set("EmptyArray", PlistValue::Array());
  root.set("EmptyDict", PlistValue::Dictionary());
  PlistValue inner;
  inner.set("Version", PlistValue::String("300"));
  root.set("ScanData",
           PlistValue::Array({inner, PlistValue::Array({PlistValue::Integer(1), PlistValue::Boolean(true)})}));
  return root;
}

TEST(PropertyList, XmlRoundTripKeepsEveryKind) {
  const PlistValue original = EveryKind();
  const std::string xml = ToXml(original);
  ASSERT_NE(xml.find("<plist"), std::string::npos);
  const auto parsed = ParsePropertyList(xml);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(*parsed, original);
}

TEST(PropertyList, FileRoundTripIsAtomicAndKeepsTheMode) {
  TemporaryFolder folder;
  const std::string path = folder.file("record.dat");
  ASSERT_TRUE(WritePropertyListFile(path, EveryKind()));
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  PlistValue changed = EveryKind();
  changed.set("Version", PlistValue::String("300"));
  ASSERT_TRUE(WritePropertyListFile(path, changed));

  EXPECT_EQ(ReadPropertyListFile(path), changed);
  EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write | std::filesystem::perms::group_read);
  size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.path())) ++entries;
  EXPECT_EQ(entries, 1u) << "no temporary file is left behind";
  EXPECT_FALSE(WritePropertyListFile(folder.file("missing/record.dat"), changed));
  EXPECT_FALSE(ReadPropertyListFile(folder.file("missing.plist")));
}

TEST(PropertyList, ReadsBinaryPropertyLists) {
  plist_t dict = plist_new_dict();
  plist_dict_set_item(dict, "International", plist_new_bool(1));
  plist_dict_set_item(dict, "Channel", plist_new_string("partner-7"));
  plist_dict_set_item(dict, "Count", plist_new_uint(static_cast<uint64_t>(int64_t{-42})));
  plist_dict_set_item(dict, "Blob", plist_new_data("\x00\x01\x02", 3));
  plist_t list = plist_new_array();
  plist_array_append_item(list, plist_new_real(2.5));
  plist_dict_set_item(dict, "List", list);
  char* bytes = nullptr;
  uint32_t length = 0;
  plist_to_bin(dict, &bytes, &length);
  plist_free(dict);
  ASSERT_NE(bytes, nullptr);
  TemporaryFolder folder;
  std::ofstream(folder.file("Partner.plist"), std::ios::binary).write(bytes, length);
  plist_to_bin_free(bytes);

  const auto parsed = ReadPropertyListFile(folder.file("Partner.plist"));
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->find("International")->asBool(), true);
  ASSERT_NE(parsed->find("Channel")->asString(), nullptr);
  EXPECT_EQ(*parsed->find("Channel")->asString(), "partner-7");
  EXPECT_EQ(parsed->find("Count")->asInteger(), -42);
  EXPECT_EQ(*parsed->find("Blob")->asData(), (PlistData{0, 1, 2}));
  EXPECT_EQ(parsed->find("List")->asArray()->at(0).asReal(), 2.5);
  EXPECT_EQ(parsed->find("Missing"), nullptr);
  EXPECT_FALSE(parsed->find("Channel")->asInteger()) << "typed accessors refuse other types";
}

std::string Nested(int depth) {
  std::string xml = "<?xml version=\"1.0\"?><plist version=\"1.0\">";
  for (int i = 0; i < depth; ++i) xml += "<array>";
  for (int i = 0; i < depth; ++i) xml += "</array>";
  return xml + "</plist>";
}

// A binary list of one dictionary {key: true}, the key given as its encoded string object.
std::string BinaryDictionaryWithKey(const std::string& keyObject) {
  std::string bytes = "bplist00";
  bytes += std::string("\xD1\x01\x02", 3) + keyObject + "\x09";
  const auto valueAt = static_cast<char>(bytes.size() - 1);
  const auto table = static_cast<char>(bytes.size());
  bytes += std::string("\x08\x0B", 2) + valueAt;
  bytes += std::string(6, '\0') + "\x01\x01" + std::string(7, '\0') + "\x03" + std::string(8, '\0') +
           std::string(7, '\0') + table;
  return bytes;
}

TEST(PropertyList, BinaryDictionaryKeysAreRead) {
  const auto parsed = ParsePropertyList(BinaryDictionaryWithKey(std::string("\x53" "a_b", 4)));
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->find("a_b")->asBool(), true);
}

// A binary list laid out by hand from its encoded objects; the top object is the first. References
// take one byte up to 255 objects and two beyond; offsets take four.
std::string BinaryList(const std::vector<std::string>& objects) {
  std::string bytes = "bplist00";
  std::vector<uint32_t> offsets;
  for (const std::string& object : objects) {
    offsets.push_back(static_cast<uint32_t>(bytes.size()));
    bytes += object;
  }
  const uint64_t table = bytes.size();
  for (uint32_t offset : offsets)
    for (int shift = 24; shift >= 0; shift -= 8) bytes += static_cast<char>(offset >> shift);
  auto bigEndian8 = [&bytes](uint64_t value) {
    for (int shift = 56; shift >= 0; shift -= 8) bytes += static_cast<char>(value >> shift);
  };
  bytes += std::string(6, '\0') + '\x04' + static_cast<char>(objects.size() > 255 ? 2 : 1);
  bigEndian8(objects.size());
  bigEndian8(0);
  bigEndian8(table);
  return bytes;
}

// An array object of the given references, for a list of `objects` objects.
std::string ArrayOf(const std::vector<size_t>& refs, size_t objects) {
  std::string bytes;
  if (refs.size() < 15) {
    bytes += static_cast<char>(0xA0 | refs.size());
  } else {
    bytes += "\xAF\x12";  // the count follows as a 4-byte integer
    for (int shift = 24; shift >= 0; shift -= 8) bytes += static_cast<char>(refs.size() >> shift);
  }
  for (size_t ref : refs) {
    if (objects > 255) bytes += static_cast<char>(ref >> 8);
    bytes += static_cast<char>(ref);
  }
  return bytes;
}

// Arrays each holding the next one, `depth` of them, around a `true`.
std::string BinaryNested(size_t depth) {
  std::vector<std::string> objects;
  for (size_t i = 0; i < depth; ++i) objects.push_back(ArrayOf({i + 1}, depth + 1));
  objects.push_back("\x09");
  return BinaryList(objects);
}

// Arrays each referring twice to the next: a few hundred bytes that expand to 2^levels values.
std::string BinaryReferringTwice(size_t levels) {
  std::vector<std::string> objects;
  for (size_t i = 0; i < levels; ++i) objects.push_back(ArrayOf({i + 1, i + 1}, levels + 1));
  objects.push_back("\x09");
  return BinaryList(objects);
}

// One text of 4 KiB referred to `times` times from one array.
std::string BinarySharedText(size_t times) {
  const std::string text = std::string("\x5F\x11\x10\x00", 4) + std::string(4096, 'x');
  return BinaryList({ArrayOf(std::vector<size_t>(times, 1), 2), text});
}

struct BadInput {
  const char* name;
  std::string bytes;
};

class RefusedInputTest : public testing::TestWithParam<BadInput> {};

TEST_P(RefusedInputTest, AnswersNothing) { EXPECT_FALSE(ParsePropertyList(GetParam().bytes)); }

INSTANTIATE_TEST_SUITE_P(
    Table, RefusedInputTest,
    testing::Values(BadInput{"Empty", ""}, BadInput{"Text", "hello world"},
                    BadInput{"UnclosedDict", "<?xml version=\"1.0\"?><plist><dict><key>a</key>"},
                    BadInput{"BinaryHeaderOnly", "bplist00"},
                    BadInput{"BinaryBadTrailer", std::string("bplist00\x08", 9) + std::string(32, '\xff')},
                    BadInput{"TooDeep", Nested(kMaxPropertyListDepth + 1)},
                    // libplist aborts on reading such a key.
                    BadInput{"BinaryKeyWithNul", BinaryDictionaryWithKey(std::string("\x53" "a\0b", 4))},
                    BadInput{"BinaryUtf16KeyWithNul", BinaryDictionaryWithKey(std::string("\x62\0a\0\0", 5))},
                    // libplist recurses once per level before any depth is checked.
                    BadInput{"BinaryTooDeep", BinaryNested(kMaxPropertyListDepth + 1)},
                    BadInput{"BinaryNestedFiftyThousandDeep", BinaryNested(50'000)},
                    BadInput{"XmlNestedTwoHundredThousandDeep", Nested(200'000)},
                    // libplist copies an object at every reference to it.
                    BadInput{"BinaryArraysReferringTwiceToTheNext", BinaryReferringTwice(100)},
                    BadInput{"BinaryArrayHoldingItself", BinaryList({ArrayOf({0}, 1)})},
                    BadInput{"BinaryTextReferredToTooOften", BinarySharedText(100'000)}),
    [](const auto& info) { return std::string(info.param.name); });

// Markup that libplist's XML reader ends earlier than a plain reading of XML would, or reads on
// through: a check that read it otherwise would not count the 200,000 arrays libplist then nests
// (and frees by recursion, past the end of the stack).
std::string Arrays(int depth) {
  std::string xml;
  for (int i = 0; i < depth; ++i) xml += "<array>";
  return xml;
}

std::string Repeated(const std::string& part, int times) {
  std::string xml;
  for (int i = 0; i < times; ++i) xml += part;
  return xml;
}

INSTANTIATE_TEST_SUITE_P(
    HiddenNesting, RefusedInputTest,
    testing::Values(
        // The document type ends at the first "]>", however many brackets came before.
        BadInput{"DocTypeEndingAtTheFirstBracketClose", "<!DOCTYPE plist [ [ ]><plist>" + Arrays(200'000) + "]>"},
        // "<?>" is a whole processing instruction.
        BadInput{"InstructionEndingAtItsOwnMark", "<?><plist>" + Arrays(200'000) + "?>"},
        // A single quote quotes nothing, so '>' inside one ends the tag.
        BadInput{"SingleQuoteInATag", "<plist a='>" + Arrays(200'000) + "'>"},
        // "?>" and '>' inside double quotes end neither an instruction nor a closing tag.
        BadInput{"InstructionQuotingAClosingTag", "<plist>" + Repeated("<array><?x \"?></array>\" ?>", 200'000)},
        BadInput{"ClosingTagQuotingAClosingTag",
                 "<plist><array>" + Repeated("<array><array></array \"></array>\">", 200'000)}),
    [](const auto& info) { return std::string(info.param.name); });

// The markup those cases rely on stays readable where it is well formed.
TEST(PropertyList, MarkupLibplistReadsIsRead) {
  const char* const documents[] = {
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
      "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist version=\"1.0\"><array><true/></array></plist>",
      "<!DOCTYPE plist [ <!ENTITY a \"]>\"> ]><plist><array><true/></array></plist>",
      "<?x a=\"?>\" ?><!-- <array> --><plist version=\">\"><array><true/></array ></plist>",
      "<plist><array><string>a<![CDATA[<array>]]></string><true/></array></plist>",
  };
  for (const char* document : documents) {
    SCOPED_TRACE(document);
    const auto parsed = ParsePropertyList(document);
    ASSERT_TRUE(parsed);
    ASSERT_TRUE(parsed->asArray());
    EXPECT_EQ(parsed->asArray()->back().asBool(), true);
  }
}

TEST(PropertyList, DepthLimitHoldsBothWays) {
  EXPECT_TRUE(ParsePropertyList(Nested(kMaxPropertyListDepth)));
  EXPECT_TRUE(ParsePropertyList(BinaryNested(kMaxPropertyListDepth)));
  PlistValue deep = PlistValue::Array();
  for (int i = 1; i < kMaxPropertyListDepth + 1; ++i) deep = PlistValue::Array({deep});
  EXPECT_EQ(ToXml(deep), "");
  TemporaryFolder folder;
  EXPECT_FALSE(WritePropertyListFile(folder.file("deep.plist"), deep));
  EXPECT_FALSE(std::filesystem::exists(folder.file("deep.plist")));
}

// Writers share equal texts (dictionary keys above all) between references; that stays readable.
TEST(PropertyList, SharedTextsOfABinaryListAreRead) {
  const auto parsed = ParsePropertyList(BinarySharedText(1000));
  ASSERT_TRUE(parsed);
  ASSERT_EQ(parsed->asArray()->size(), 1000u);
  EXPECT_EQ(*parsed->asArray()->back().asString(), std::string(4096, 'x'));

  plist_t entries = plist_new_array();
  for (int i = 0; i < 2000; ++i) {
    plist_t entry = plist_new_dict();
    plist_dict_set_item(entry, "getGBSizeFormatString", plist_new_string("500107862016"));
    plist_dict_set_item(entry, "FileName", plist_new_string(("IMG_" + std::to_string(i) + ".JPG").c_str()));
    plist_array_append_item(entries, entry);
  }
  char* bytes = nullptr;
  uint32_t length = 0;
  plist_to_bin(entries, &bytes, &length);
  plist_free(entries);
  ASSERT_NE(bytes, nullptr);
  const std::string written(bytes, length);
  plist_to_bin_free(bytes);
  const auto record = ParsePropertyList(written);
  ASSERT_TRUE(record);
  ASSERT_EQ(record->asArray()->size(), 2000u);
  EXPECT_EQ(*record->asArray()->at(1999).find("FileName")->asString(), "IMG_1999.JPG");
}

TEST(PropertyList, ValuesLibplistCannotHoldAreRefused) {
  EXPECT_EQ(ToXml(PlistValue::String(std::string("a\0b", 3))), "") << "a NUL would cut the text";
  EXPECT_EQ(ToXml(PlistValue::Date({1e12})), "") << "beyond the 32-bit date range";
  EXPECT_NE(ToXml(PlistValue::Date({0})), "");
}

}  // namespace
