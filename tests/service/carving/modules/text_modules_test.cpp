#include "CFileOtherSupport.h"
#include "TextDataChecks.h"
#include "TextShared.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

extern const file_hint file_hint_txt;
extern const file_hint file_hint_xml;
extern const file_hint file_hint_fasttxt;

namespace {
const file_hint* const kTextModules[] = {&file_hint_txt, &file_hint_xml};

// The extension the text modules give the bytes at a scan position, or none.
std::optional<std::string> Match(CFileOtherSupport& bridge, const std::string& head) {
  uint8_t probe[kHeaderCheckBytes] = {};
  std::memcpy(probe, head.data(), std::min(head.size(), sizeof probe));
  if (!bridge.GetComplexFileType(probe)) return std::nullopt;
  return std::string(bridge.CurrentMatch().extension);
}

std::optional<std::string> Match(const std::string& head) {
  CFileOtherSupport bridge(kTextModules);
  bridge.LoadingFile();
  return Match(bridge, head);
}

std::string Lines(const std::string& line, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += line;
  return text;
}

const std::string kProse =
    "Dear team, the quarterly figures are attached to this message.\n"
    "Please read them before the meeting on Thursday afternoon, and\n"
    "send me your questions so that we can keep the call short.\n";

struct Classified {
  const char* name;
  std::string text;
  std::optional<std::string> ext;
};

class TextClassification : public ::testing::TestWithParam<Classified> {};

TEST_P(TextClassification, NamesTheKind) { EXPECT_EQ(Match(GetParam().text), GetParam().ext); }

INSTANTIATE_TEST_SUITE_P(
    Table, TextClassification,
    ::testing::Values(Classified{"Batch", "@echo off\r\nset PATH=C:\\tools;%PATH%\r\n", "bat"},
                      Classified{"BatchCutShort", std::string("@echo off\0", 10), std::nullopt},
                      Classified{"Asp", "<%@ Language=\"VBScript\" %>\r\n<% Response.Write(\"hi\") %>\r\n", "asp"},
                      Classified{"VisualBasic", "VERSION 4.00\r\nBegin VB.Form Form1\r\n", "vb"},
                      Classified{"VCard", "BEGIN:VCARD\r\nVERSION:3.0\r\n", "vcf"},
                      Classified{"Python", "#!/usr/bin/env python3\nimport os\n", "py"},
                      Classified{"PerlBeforePython", "#!/usr/bin/perl /opt/python\nuse strict;\n", "pl"},
                      Classified{"Ruby", "#!/usr/bin/ruby\nputs 'hi'\n", "rb"},
                      Classified{"AppleMail", "0000000123\nReturn-Path: <a@example.org>\n", "emlx"},
                      Classified{"Ldif", "dn: cn=Ann,dc=example,dc=org\nobjectClass: person\n", "ldif"},
                      Classified{"RemBatch", "REM build\r\ncopy a b\r\n", "bat"},
                      Classified{"Autorun", "[autorun]\nopen=setup.exe\n", "inf"},
                      Classified{"Ini", "[General Settings]\nname=value\nother=another value here\nlast=1\n", "ini"},
                      Classified{"Php", "<html><?php echo 'x'; ?></html>\n", "php"},
                      Classified{"Csv", Lines("a;b;c\n", 10), "csv"},
                      Classified{"NotCsv", Lines("a;b;c\n", 4) + "a;b\n" + Lines("a;b;c\n", 15), "txt"},
                      Classified{"Tex", "\\documentclass{article}\n\\begin{document}\n", "tex"},
                      Classified{"C", "#include <stdio.h>\n#include <string.h>\nint main(void) { return 0; }\n", "c"},
                      Classified{"Jsp", "<%@ page contentType=\"text/html\" %>\n<p>x</p>\n", "jsp"},
                      Classified{"Html", "<!DOCTYPE html>\n<html lang=\"en\"><head><title>x</title></head>\n", "html"},
                      Classified{"Java", "package x;\npublic interface Thing {\n  void run();\n}\n", "jav"},
                      Classified{"Go", "package main\n\nimport (\n\t\"fmt\"\n)\n", "go"},
                      Classified{"JavaImport", "// a file\nimport java.util.List;\nclass A {}\n", "java"},
                      Classified{"PythonImport", "# a file\nimport os\nimport sys\nprint(os.getcwd())\n", "py"},
                      Classified{"Header", "/* helper declarations shared by the two tools */\nint f(void);\n", "h"},
                      Classified{"Json",
                                 "{\"name\": \"value\", \"items\": [1, 2, 3], \"nested\": {\"a\": true},\n\"more\": "
                                 "false, \"title\": \"a longer record of things\"}\n",
                                 "json"},
                      Classified{"Prose", kProse, "txt"}, Classified{"ProseWithBreaks", kProse + "<br>\n", "html"},
                      Classified{"NineCharacters", std::string("abcdefgh\n\0", 10), std::nullopt},
                      Classified{"NoLineFeed", std::string(300, 'w'), std::nullopt},
                      Classified{"OneLetter", std::string(119, 'e') + "\n", std::nullopt},
                      Classified{"ShortProse", "Only a few words\nhere.\n", std::nullopt},
                      Classified{"NotText", std::string("\x01\x02\x03 binary", 10), std::nullopt}),
    [](const ::testing::TestParamInfo<Classified>& info) { return std::string(info.param.name); });

TEST(TextModule, EarlierMatchesDoNotSwitchTextOff) {
  CFileOtherSupport bridge(kTextModules);
  bridge.LoadingFile();
  ASSERT_EQ(Match(bridge, "#!/usr/bin/ruby\nputs 'hi'\n"), "rb");
  EXPECT_EQ(Match(bridge, kProse), "txt");
  EXPECT_EQ(Match(bridge, Lines("1;2\n", 12)), "csv");
}

// The module of known opening lines, kept ready outside the catalogue's list.
TEST(FastTextModule, KnownOpeningsNameTheKind) {
  const file_hint* const modules[] = {&file_hint_fasttxt};
  CFileOtherSupport bridge(modules);
  bridge.LoadingFile();
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"#! /bin/bash\necho hi\n", "sh"},
      {std::string("#! /bin/bash\0", 13), std::nullopt},
      {"{\\rtf1\\ansi\\deff0 {\\fonttbl}}", "rtf"},
      {"<?xml version=\"1.0\"?>\n<gpx version=\"1.1\">", "gpx"},
      {"<?xml version=\"1.0\"?>\n<note/>", "xml"},
      {"From ann@example.org Mon Dec 14 10:00:00 2026\nSubject: hello there, this is a message\n", "mbox"},
      {"From nobody Mon Dec 14 10:00:00 2026 without any address in this line here\n", std::nullopt},
      {"package Foo::Bar;\nuse strict;\n1;\n", "pm"},
      {"BEGIN:VCALENDAR\r\nVERSION:2.0\r\n", "ics"},
      {"solid cube\n  facet normal 0 0 1\n", "stl"},
  };
  for (const auto& [head, ext] : cases) EXPECT_EQ(Match(bridge, head), ext) << head;
}

TEST(TextModule, RegistersOneByteSignaturesOfText) {
  CFileOtherSupport bridge(kTextModules);
  bridge.LoadingFile();
  size_t oneByte = 0;
  for (const signature_offset_entry& entry : bridge.Index().Entries())
    for (const auto& bucket : entry.buckets)
      for (const header_check_entry& check : bucket)
        if (check.bytes.size() == 1) ++oneByte;
  EXPECT_EQ(oneByte, 167u);
}

TEST(TextModule, Utf16XmlPrologIsXml) {
  const std::string prolog = "<?xml version=\"1.0\" encoding=\"UTF-16\"?><!--GETRSFileHeaderSize=0x000008";
  std::string utf16;
  for (char c : prolog) utf16 += std::string{c, '\0'};
  EXPECT_EQ(Match(utf16), "xml");
}

// Data checks: the second half of the 8192-byte view begins at file offset file_size.
struct View {
  std::vector<uint8_t> bytes = std::vector<uint8_t>(kDataCheckBytes, 'a');
  file_recovery record{};
  void Put(size_t at, const std::string& s) { std::memcpy(bytes.data() + at, s.data(), s.size()); }
};

TEST(TextDataChecks, TextEndsWhereItStopsReadingAsText) {
  View v;
  v.record.file_size = 4096;
  EXPECT_EQ(data_check_txt(v.bytes.data(), kDataCheckBytes, &v.record), data_check_continue);
  EXPECT_EQ(v.record.expected_size, 8192u);
  v.bytes[4096 + 100] = 0;
  EXPECT_EQ(data_check_txt(v.bytes.data(), kDataCheckBytes, &v.record), data_check_stop);
  EXPECT_EQ(v.record.expected_size, 4096u + 100);
  View shortRun;
  shortRun.record.expected_size = 7;
  shortRun.bytes[4096 + 5] = 0;
  EXPECT_EQ(data_check_txt(shortRun.bytes.data(), kDataCheckBytes, &shortRun.record), data_check_stop);
  EXPECT_EQ(shortRun.record.expected_size, 7u);  // under ten bytes: left as it was
}

TEST(TextDataChecks, HtmlEndsAfterItsClosingTagEvenAcrossTheMidpoint) {
  View v;
  v.Put(4096 - 3, "</HTML>");
  EXPECT_EQ(data_check_html(v.bytes.data(), kDataCheckBytes, &v.record), data_check_stop);
  EXPECT_EQ(v.record.expected_size, 4u);
}

TEST(TextShared, FoldsUtf8OntoLatinBytes) {
  const std::string in = "Caf\xC3\xA9 \xE2\x82\xAC \xE2\x80\x99ok\xC2\xA0!";
  uint8_t out[64];
  EXPECT_EQ(UTF2Lat(out, reinterpret_cast<const uint8_t*>(in.data()), in.size()), in.size());
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out)), "caf\xE9 \x80 'ok !");
  const std::string stop = "ab\xE2\x80\x80zz";  // an unmapped character ends the text
  EXPECT_EQ(UTF2Lat(out, reinterpret_cast<const uint8_t*>(stop.data()), stop.size()), 2u);
}
}  // namespace
