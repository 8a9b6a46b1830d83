/*
 * Checks RTF reading at two levels. A table of small documents and several handmade inputs go
 * through RtfReader::RtfStream2TextString, and the plain text is compared byte for byte. One test
 * instead runs format::parsers::rtf with a recording processor and a recording observer, because
 * tables, pictures and warnings leave no trace in the plain text. A LibreOffice sample closes the
 * set. Text beyond ASCII is expected as single bytes, not as UTF-8.
 */
#include "CarvingTestSupport.h"
#include "RtfFormat.h"
#include "RtfText.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// Expects the conversion to succeed. The marker put into the output first keeps a call that
// succeeds without writing anything from passing for an empty result.
std::string Text(const std::string& rtf) {
  std::string out = "<untouched>";
  EXPECT_TRUE(RtfReader::RtfStream2TextString(out, reinterpret_cast<const uint8_t*>(rtf.data()), rtf.size()));
  return out;
}

// One row of the table below. The name becomes part of the test's name, so it must be unique and
// hold only letters, digits and underscores, as GoogleTest demands.
struct Case {
  const char* name;
  std::string rtf;
  std::string text;
};

class RtfToText : public ::testing::TestWithParam<Case> {};

TEST_P(RtfToText, GivesThePlainText) { EXPECT_EQ(Text(GetParam().rtf), GetParam().text); }

INSTANTIATE_TEST_SUITE_P(
    Table, RtfToText,
    ::testing::Values(
        Case{"Word", "{\\rtf1 Hello}", "Hello"}, Case{"BlanksCollapse", "{\\rtf1 one   two\t\tthree}", "one two three"},
        Case{"WordEatsOneBlankAndItsNumber", "{\\rtf1\\fs24 big\\b0  bold}", "big bold"},
        Case{"Paragraphs", "{\\rtf1 first\\par second}", "first\nsecond"},
        Case{"BackslashAtLineEndIsParagraph", "{\\rtf1 first\\\nsecond}", "first\nsecond"},
        Case{"LineBreakInSourceIsNothing", "{\\rtf1 fi\nrst\r\n}", "first"},
        Case{"Section", "{\\rtf1 a\\sect b}", "a\n\tb"},
        Case{"PageLineTab", "{\\rtf1 a\\page b\\line c\\tab d}", "a\nb\nc\td"},
        Case{"Quotes", "{\\rtf1 \\lquote a\\rquote  \\ldblquote b\\rdblquote  \\bullet}", "\"a' \"b\" '"},
        Case{"DashesVanish", "{\\rtf1 a\\emdash b\\endash c}", "abc"},
        Case{"HexEscape", "{\\rtf1 caf\\'e9!}",
             "caf\xe9"
             "!"},
        Case{"HexZeroIsNothing", "{\\rtf1 a\\'00b}", "ab"}, Case{"EscapedMarks", "{\\rtf1 \\{a\\}\\\\}", "{a}\\"},
        Case{"NonBreakingMarks", "{\\rtf1 a\\~b\\_c}", "a b-c"},
        Case{"UnicodeDropsItsFallback", "{\\rtf1 a\\u8364 ?{b}}", "ab"},
        Case{"UnicodeKeepsAHexFallback", "{\\rtf1 a\\u233\\'e9b}",
             "a\xe9"
             "b"},
        Case{"OptionalDestinationUnknownIsSkipped", "{\\rtf1 a{\\*\\unknownword hidden {deep}}b}", "ab"},
        Case{"OptionalDestinationKnownIsRead", "{\\rtf1 a{\\*\\b shown}b}", "ashownb"},
        Case{"UnknownWordOutsideDestination", "{\\rtf1 a\\madeupword b}", "ab"},
        Case{"Tables", "{\\rtf1\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red255\\green0\\blue0;}x", "x"},
        Case{"FontColourStyleInfoAreNotText",
             "{\\rtf1{\\fonttbl{\\f0\\fswiss Arial;}}{\\colortbl;\\red1\\green2\\blue3;}"
             "{\\stylesheet{\\s0 Normal;}}{\\info{\\title T}{\\author A}{\\nofwords 3}}body}",
             "body"},
        Case{"PictureDataIsNotText", "{\\rtf1 a{\\pict\\pngblip\\picw10\\pich10 89504e470d0a1a0a}b}", "ab"},
        Case{"Hyperlink", "{\\rtf1 see {\\field{\\*\\fldinst HYPERLINK \"http://x.example/\"}{\\fldrslt here}} now}",
             "see FIXME: URLhere now"},
        Case{"TableCellsRunTogether", "{\\rtf1\\trowd\\intbl a\\cell b\\cell\\row}", "ab"},
        Case{"GeneratorAndSkippedGroupsDropped", "{\\rtf1{\\*\\generator Writer;}{\\xe idx}t}", "t"},
        Case{"StrayCloseEndsTheParse", "{\\rtf1 a}}b", "a"},
        Case{"EndInsideGroupsEndsThem", "{\\rtf1 a{\\b b{\\i c", "abc"}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// The inputs fail in different ways: nothing at all, a backslash with no word, no brace, a capital
// R in the first word, and the right word without its opening brace. A refusal must also leave the
// caller's string as it was, hence the fresh "kept" in each round.
TEST(RtfToText, RefusesWhatIsNotRtf) {
  for (const std::string& input : {std::string(""), std::string("{\\"), std::string("plain text"),
                                   std::string("{\\Rtf1 x}"), std::string("\\rtf1")}) {
    std::string out = "kept";
    EXPECT_FALSE(RtfReader::RtfStream2TextString(out, reinterpret_cast<const uint8_t*>(input.data()), input.size()))
        << input;
    EXPECT_EQ(out, "kept");
  }
}

// The stream overload must give what the buffer overload gives for the same document.
TEST(RtfToText, ReadsFromAStream) {
  std::istringstream in("{\\rtf1 one\\par two}");
  std::string out;
  ASSERT_TRUE(RtfReader::RtfStream2TextString(out, in));
  EXPECT_EQ(out, "one\ntwo");
}

// Hostile documents end, without a crash and in bounded time, with what could be read.
TEST(RtfToText, SurvivesHostileDocuments) {
  {
    std::string deep = "{\\rtf1 top";
    // Each group adds one "x" and is never closed. Without a depth limit the text would have
    // 100003 characters, so the bound of 1000 below shows that the limit took effect.
    for (int i = 0; i < 100000; ++i) deep += "{x";
    const std::string text = Text(deep);
    // rfind with position 0 can match only at the start, so this means "begins with top".
    EXPECT_EQ(text.rfind("top", 0), 0u);
    EXPECT_LT(text.size(), 1000u);  // groups past the depth limit are skipped whole
  }
  {
    std::string closed = "{\\rtf1 ";
    for (int i = 0; i < 100000; ++i) closed += "{";
    // The closing braces of groups beyond the depth limit must be counted too. If the count went
    // wrong, one of them would close the outermost group early and "end" would be lost.
    for (int i = 0; i < 100000; ++i) closed += "}";
    closed += "end}";
    EXPECT_EQ(Text(closed), "end");
  }
  {
    // A very long title is read through to its closing brace and stays out of the body text.
    const std::string title(300000, 'T');
    EXPECT_EQ(Text("{\\rtf1{\\info{\\title " + title + "}}body}"), "body");
  }
  {
    // The same for a font name of more than 65535 bytes.
    const std::string font(70000, 'F');
    EXPECT_EQ(Text("{\\rtf1{\\fonttbl{\\f0 " + font + ";}}body}"), "body");
  }
  for (const char* number : {"99999999999999999999", "-99999999999999999999", "4294967297"}) {
    EXPECT_EQ(Text(std::string("{\\rtf1\\fs") + number + " a\\cf" + number + " b\\u" + number + " ?}"), "ab") << number;
  }
  // Colour parts that are too large or negative must not stop the parse before the text behind the
  // table.
  EXPECT_EQ(Text("{\\rtf1{\\colortbl;\\red99999999999999999999\\green-5\\blue70000;}z}"), "z");
}

// Reports what the reader sends, for the structure the plain-text output does not show.
class Recorder : public format::processor {
 public:
  // Each callback adds one line to calls, so the order of events is checked along with their
  // values.
  void title(const std::string& t) override { calls.push_back("title:" + t); }
  void author(const std::string& t) override { calls.push_back("author:" + t); }
  void summary(int c, int v) override { calls.push_back("summary:" + std::to_string(c) + "=" + std::to_string(v)); }
  void register_font(int n, const std::string& name, int cs) override {
    calls.push_back("font:" + std::to_string(n) + ":" + name + ":" + std::to_string(cs));
  }
  void register_color(int r, int g, int b) override {
    calls.push_back("color:" + std::to_string(r) + "," + std::to_string(g) + "," + std::to_string(b));
  }
  void register_style(const format::style& s) override {
    calls.push_back("style:" + std::to_string(s.kind) + ":" + std::to_string(s.number) + ":" + s.name);
  }
  // Hands out the recorder's own member, so the recorder must outlive the parse and the receiver
  // must not delete the sink. Data of several pictures would run together in it.
  format::image_sink* image_begin(const format::picture& p) override {
    calls.push_back("image:" + std::to_string(p.kind) + ":" + std::to_string(p.width) + "x" + std::to_string(p.height));
    return &sink;
  }
  void print(const std::string& t) override { calls.push_back("print:" + t); }
  void table_cell_end() override { calls.push_back("cell"); }
  void table_row_end() override { calls.push_back("row"); }

  struct Sink : format::image_sink {
    // Appends, so picture data that comes in several pieces still compares as one run.
    void write(const uint8_t* b, size_t n) override { bytes.insert(bytes.end(), b, b + n); }
    std::vector<uint8_t> bytes;
  } sink;
  std::vector<std::string> calls;
};

// Keeps warnings with their level in front, so that one comparison covers both, and drops debug
// and error messages.
class Quiet : public format::observer {
 public:
  void debug(const std::string&) override {}
  void warning(int level, const std::string& text) override { warnings.push_back(std::to_string(level) + ":" + text); }
  void error(int, const std::string&) override {}
  std::vector<std::string> warnings;
};

// The input holds one odd spot per feature. The colour table opens with an empty entry, reported
// as 0,0,0, and \red65535 is brought down to 255. The style keeps its closing semicolon while the
// font name loses it. \fs without a number gives the warning, and "big" is still printed. The last
// cell and row have no \cell or \row of their own in the input: \intbl is still in force when the
// document ends.
TEST(RtfReader, ReportsTablesInfoPicturesAndWarnings) {
  std::istringstream in(
      "{\\rtf1{\\fonttbl{\\f1\\fcharset238 Times New Roman;}}{\\colortbl;\\red65535\\green128\\blue0;}"
      "{\\stylesheet{\\s2 Heading 2;}}{\\info{\\title My title}{\\author Ann}{\\nofpages4}}"
      "{\\pict\\pngblip\\picw4\\pich2 0102 03ff}\\intbl{a}\\cell\\row\\fs big}");
  format::utils::stream_source source(in);
  Recorder r;
  Quiet log;
  // Constructing this object runs the whole parse; the results are compared directly afterwards
  // with no further call.
  format::parsers::rtf parse(source, r, log);
  const std::vector<std::string> want = {"font:1:Times New Roman:238",
                                         "color:0,0,0",
                                         "color:255,128,0",
                                         "style:0:2:Heading 2;",
                                         "title:My title",
                                         "author:Ann",
                                         "summary:0=4",
                                         "image:3:4x2",
                                         "print:a",
                                         "cell",
                                         "row",
                                         "print:big",
                                         "cell",
                                         "row"};
  EXPECT_EQ(r.calls, want);
  // The blank inside the hex digits "0102 03ff" is skipped and does not split a byte.
  EXPECT_EQ(r.sink.bytes, (std::vector<uint8_t>{0x01, 0x02, 0x03, 0xFF}));
  EXPECT_EQ(log.warnings, (std::vector<std::string>{"3:Command 'fs' should be with param."}));
}

TEST(RtfToText, LibreOfficeDocument) {
  const std::vector<uint8_t> rtf = ReadSample("libreoffice.rtf");
  std::string text;
  ASSERT_TRUE(RtfReader::RtfStream2TextString(text, rtf.data(), rtf.size()));
  // In Windows-1252, 0x96 is the en dash and 0x80 the euro sign. Neighbouring table cells are
  // joined without a separator.
  EXPECT_EQ(text,
            "Recovery report\n"
            "First paragraph with bold and italic words.\n"
            "Second paragraph with caf\xe9"
            ", na\xef"
            "ve and Z\xfc"
            "rich \x96 and a euro sign \x80.\n"
            "cell onecell two"
            "See FIXME: URLthe site for more.\n");  // a row end is no line break
}

}  // namespace
