/*
 * Feeds short pieces of text to the text modules and checks which extension, if any, they are
 * given, then checks where the data checks end a text. A head is copied into a zero-filled probe
 * and matched through a CFileOtherSupport bridge, on which LoadingFile is called before the first
 * match. The bridge keeps its current match between calls, so some tests share one bridge on
 * purpose while the table takes a new one per row. The generic text check is also called directly
 * and compared, answer by answer, with a reference written out here. The last tests call the data
 * checks and the UTF-8 folding without a bridge.
 */
#include "CFileOtherSupport.h"
#include "ModuleBytes.h"
#include "TextDataChecks.h"
#include "TextShared.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

extern const file_hint file_hint_txt;
extern const file_hint file_hint_xml;
extern const file_hint file_hint_fasttxt;

namespace {
// The module of known opening lines is left out, so the answers in tests using this list come from
// the generic text and XML modules.
const file_hint* const kTextModules[] = {&file_hint_txt, &file_hint_xml};

// The extension the text modules give the bytes at a scan position, or none.
std::optional<std::string> Match(CFileOtherSupport& bridge, const std::string& head) {
  // Zero-filled, so a head shorter than the probe is followed by zero bytes, and a longer one is
  // cut at kHeaderCheckBytes.
  uint8_t probe[kHeaderCheckBytes] = {};
  std::memcpy(probe, head.data(), std::min(head.size(), sizeof probe));
  if (!bridge.GetComplexFileType(probe)) return std::nullopt;
  // Copied into a string, so the result no longer depends on the bridge's record, which a later
  // match may change.
  return std::string(bridge.CurrentMatch().extension);
}

// A new bridge per call keeps an earlier match from influencing this one.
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

// An empty ext means the text must be refused. The text is a std::string so that a row can carry
// zero bytes.
struct Classified {
  const char* name;
  std::string text;
  std::optional<std::string> ext;
};

class TextClassification : public ::testing::TestWithParam<Classified> {};

TEST_P(TextClassification, NamesTheKind) { EXPECT_EQ(Match(GetParam().text), GetParam().ext); }

// Rows with an explicit length keep a zero byte that a C string would lose. "BatchCutShort" is the
// nine characters of "@echo off" and a zero, and an opening followed by zero is refused.
// "NineCharacters" has one character too few for the minimum of ten. In "PerlBeforePython" both
// interpreters stand in the line and perl wins. "NotCsv" has a two-column row among three-column
// ones and falls back to txt, and one "<br>" after the prose turns txt into html.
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

// LoadingFile is called once, so the second and third heads are matched while the bridge still
// holds the earlier result. The first step uses ASSERT because without a match in place the later
// ones would prove nothing.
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
  // One bridge serves the whole list, so a row is also matched after the ones before it. The
  // second row is twelve characters and a zero byte: the opening is there, but the text ends right
  // behind it, and it is refused. The two XML rows differ just in the element after the prolog,
  // which decides between gpx and xml. The second "From " line has no address and gets no kind.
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
  // Walks the built index, not the modules' own tables, so the count covers what both modules in
  // the list registered. The expected 167 is exact: adding or dropping a one-byte signature in
  // either module changes it.
  for (const signature_offset_entry& entry : bridge.Index().Entries())
    for (const auto& bucket : entry.buckets)
      for (const header_check_entry& check : bucket)
        if (check.bytes.size() == 1) ++oneByte;
  EXPECT_EQ(oneByte, 167u);
}

TEST(TextModule, Utf16XmlPrologIsXml) {
  const std::string prolog = "<?xml version=\"1.0\" encoding=\"UTF-16\"?><!--GETRSFileHeaderSize=0x000008";
  std::string utf16;
  // Appends a zero after each character, which is little-endian UTF-16 for ASCII: '<' becomes 3C
  // 00. The braces matter, since std::string(c, '\0') would build a string of c zero bytes.
  for (char c : prolog) utf16 += std::string{c, '\0'};
  EXPECT_EQ(Match(utf16), "xml");
}

// The generic text check as it read before it turned most bytes away at once: what the check
// must still answer, whatever its order of work.
int ReferenceTextCheck(const unsigned char* buffer, unsigned int buffer_size, file_recovery* candidate) {
  constexpr size_t kLargestProbe = 2048;
  // Clears the record before filling it, so nothing from an earlier use survives. It returns 1 so
  // that a branch can accept and return in one statement. The html kind gets the check that looks
  // for a closing tag, other kinds the plain text one.
  const auto accept = [&](const char* extension) {
    reset_file_recovery(candidate);
    candidate->extension = extension;
    candidate->data_check = std::strcmp(extension, "html") == 0 ? data_check_html : data_check_txt;
    return 1;
  };
  // Caps the length at 2048, which keeps the folded text within its buffer below.
  const size_t n = std::min<size_t>(buffer_size, kLargestProbe);
  const ModuleBytes bytes(buffer, n);
  // Comes before the general tests because this kind carries its own size: the record gets a known
  // length and data_check_size instead of a check that searches for the end.
  if (const auto size = AppleMailSize(buffer, n)) {
    reset_file_recovery(candidate);
    candidate->extension = "emlx";
    candidate->expected_size = static_cast<uint32_t>(*size);
    candidate->data_check = data_check_size;
    return 1;
  }
  if (const text_opening* prefix = NamedPrefix(buffer, n)) {
    // A zero right behind a named opening means the text stops there. The answer is then a final
    // no; the general tests below are not tried.
    if (bytes.U8(prefix->bytes.size()) == 0) return 0;
    return accept(prefix->extension);
  }
  // A script line with an unknown interpreter is not refused here. It falls through and may still
  // be accepted as some other text.
  if (bytes.Equals(0, "#!")) {
    const std::string_view line(reinterpret_cast<const char*>(buffer + 2), std::min<size_t>(n - 2, 510));
    if (const auto ext = InterpreterExtension(line, TextRules::kModule)) return accept(ext->data());
  }
  uint8_t folded[kLargestProbe + 16];
  const size_t l = UTF2Lat(folded, buffer, n);
  // l counts the input bytes that read as text. "abcdefgh", a line feed and a zero give 9 and are
  // refused.
  if (l < 10) return 0;
  // Searches the raw bytes, for which l is a valid bound because it counts input. A line feed
  // beyond the first 512 bytes does not help.
  if (!std::memchr(buffer, '\n', std::min<size_t>(l, 512))) return 0;
  // These two openings are tested after the length and line feed rules, so "rem " with nothing
  // readable behind it is still refused.
  if (starts_with_nocase(buffer, n, "rem ")) return accept("bat");
  if (starts_with_nocase(buffer, n, "dn: ")) return accept("ldif");
  // The length comes from strlen and not from l: folding turns several input bytes into one, so
  // the folded text can be shorter than l.
  const std::string_view text(reinterpret_cast<const char*>(folded), std::strlen(reinterpret_cast<char*>(folded)));
  const std::string_view raw(reinterpret_cast<const char*>(buffer), n);
  // The extension goes on as a C string and stays in the record, so the views returned here must
  // point at zero-terminated text that outlives the call.
  const auto ext = ClassifyFoldedText(text, raw, TextRules::kModule);
  return ext ? accept(ext->data()) : 0;
}

// Takes the first check in index order that belongs to the txt module. A null result means the
// module registered none, and the caller must test for it before calling.
header_check_t TextCheck(const CFileOtherSupport& bridge) {
  for (const signature_offset_entry& entry : bridge.Index().Entries())
    for (const auto& bucket : entry.buckets)
      for (const header_check_entry& check : bucket)
        if (check.owner != nullptr && check.owner->file_hint == &file_hint_txt) return check.header_check;
  return nullptr;
}

// Probes of every kind the check meets: random bytes, runs of text bytes and UTF-8 characters
// broken off around the length where the check turns bytes away, the openings it names with
// every byte after them, and every position of real scripts.
std::vector<std::string> TextCheckProbes() {
  std::vector<std::string> probes;
  // The fixed seed and the bare generator, whose sequence the C++ standard defines, give the same
  // probes on each run, so a failure can be repeated.
  std::mt19937_64 random(7);
  const auto randomBytes = [&](size_t count) {
    std::string bytes(count, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    return bytes;
  };
  for (int i = 0; i < 20000; ++i) probes.push_back(randomBytes(kHeaderCheckBytes));

  // The order matters: the first twelve entries are plain text, and the loop below picks from
  // those alone once a probe has twelve bytes. A new plain piece must go among the first twelve
  // with the bound adjusted. The later entries include whole UTF-8 characters, the same characters
  // cut short, and stray bytes.
  const std::string_view pieces[] = {"a", "Z", " ", "\n", "\r\n", "\t", "7", ";", "#", "!", "@", "<", "\xC3\xA9",
                                     "\xC2\xA0", "\xE2\x82\xAC", "\xE2\x80\x99", "\xC5\x92", "\xCB\x86", "\xE9",
                                     "\xC3", "\xE2\x80", "\x80", "\x81", "\x00", "\x01", "\x7F", "\xFF"};
  for (int i = 0; i < 20000; ++i) {
    std::string probe;
    // The last piece may carry a probe slightly past kHeaderCheckBytes; the test cuts it when it
    // fills its buffer.
    while (probe.size() < kHeaderCheckBytes) {
      // Mostly text, now and then a piece that breaks it, most often within the first dozen bytes.
      const size_t pick = random() % (probe.size() < 12 ? std::size(pieces) : 12);
      probe += pieces[pick];
    }
    probes.push_back(probe);
  }
  // The last two are eight and nine letters long, so with the byte added below they come to nine
  // and ten, either side of the ten-character minimum.
  const std::string openings[] = {"@echo off", "@ECHO OFF", "<%@ language=\"vbscript", "version 4.00\r\nbegin",
                                  "BEGIN:VCARD", "#!", "#!/usr/bin/perl", "#!\x01\x02python", "123\nReturn-Path: ",
                                  "0000000000\nReceived: from", "rem ", "dn: ", "abcdefgh", "abcdefghi"};
  for (const std::string& opening : openings) {
    // Covers all 256 values of the byte behind the opening, zero included. One probe goes on with
    // random bytes, the other with a line feed and words, so the opening is met both in noise and
    // in readable text.
    for (int next = 0; next < 256; ++next) {
      probes.push_back(opening + static_cast<char>(next) + randomBytes(8));
      probes.push_back(opening + static_cast<char>(next) + "\nplain words follow here\n");
    }
  }

  const std::filesystem::path scripts = std::filesystem::path(MIRENDALE_FIXTURE_DIR) / "carving";
  for (const char* name : {"make_archive_samples.sh", "make_rar4.py", "build_documents.py"}) {
    std::ifstream in(scripts / name, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // A script that cannot be opened reads as an empty string and would add no probes without a
    // word; the size test reports it.
    EXPECT_GT(text.size(), 1000u) << name;
    // Starts a probe at each byte of the script, so lines are also met from their middle. Near the
    // end the pieces get shorter and are zero-filled later.
    for (size_t at = 0; at < text.size(); ++at) probes.push_back(text.substr(at, kHeaderCheckBytes));
  }
  return probes;
}

TEST(TextModule, CheckAnswersAsItsReferenceOnEveryKindOfProbe) {
  const file_hint* const modules[] = {&file_hint_txt};
  CFileOtherSupport bridge(modules);
  bridge.LoadingFile();
  const header_check_t check = TextCheck(bridge);
  ASSERT_NE(check, nullptr);
  size_t accepted = 0;
  const std::vector<std::string> probes = TextCheckProbes();
  for (size_t i = 0; i < probes.size(); ++i) {
    const std::string& probe = probes[i];
    // The buffer keeps its full length even when a small size is passed below, so just the size
    // argument tells the check where its input ends.
    std::vector<uint8_t> buffer(kHeaderCheckBytes, 0);
    std::copy_n(probe.begin(), std::min(probe.size(), buffer.size()), buffer.begin());
    // The sweep's probe, and shorter buffers that end around the openings.
    for (const size_t size : {size_t{kHeaderCheckBytes}, i % 24}) {
      const file_recovery current{};
      file_recovery expected{};
      file_recovery actual{};
      const int wanted = ReferenceTextCheck(buffer.data(), static_cast<unsigned>(size), &expected);
      const int got = check(buffer.data(), static_cast<unsigned>(size), &current, &actual);
      // Stops at the first difference and prints the size and probe that caused it. The records
      // are compared only after an acceptance, since a refusal promises nothing about them.
      ASSERT_EQ(got, wanted) << "size " << size << ": " << probe;
      if (wanted == 0) continue;
      ++accepted;
      // Compares the characters, because the two sides may point at different copies of the same
      // extension.
      ASSERT_STREQ(actual.extension, expected.extension) << probe;
      EXPECT_EQ(actual.expected_size, expected.expected_size) << probe;
      EXPECT_EQ(actual.data_check, expected.data_check) << probe;
    }
  }
  // The probes reach the acceptances, not only the refusals.
  EXPECT_GT(accepted, 1000u);
}

// Data checks: the second half of the 8192-byte view begins at file offset file_size.
struct View {
  std::vector<uint8_t> bytes = std::vector<uint8_t>(kDataCheckBytes, 'a');
  file_recovery record{};
  // Does not check bounds: at plus the length of s must stay within the view.
  void Put(size_t at, const std::string& s) { std::memcpy(bytes.data() + at, s.data(), s.size()); }
};

// With file_size 4096 the second half covers offsets 4096 to 8191, so a half full of text gives an
// expected size of 8192. A zero 100 bytes into that half moves the end to 4196 and stops the
// check. In the short run the text breaks off after 5 bytes; the check stops too, but the preset 7
// stays.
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
  // The seven-byte tag starts 3 bytes before the midpoint and ends 4 bytes after it. With
  // file_size 0 the midpoint is offset 0, so the file ends at 4. The upper-case tag shows that
  // case does not matter.
  v.Put(4096 - 3, "</HTML>");
  EXPECT_EQ(data_check_html(v.bytes.data(), kDataCheckBytes, &v.record), data_check_stop);
  EXPECT_EQ(v.record.expected_size, 4u);
}

TEST(TextShared, FoldsUtf8OntoLatinBytes) {
  const std::string in = "Caf\xC3\xA9 \xE2\x82\xAC \xE2\x80\x99ok\xC2\xA0!";
  uint8_t out[64];
  // The return value counts input bytes: 18 are read here, while 12 are written. The "C" is
  // lowered, the curly quote becomes a plain one, the no-break space a space, and the euro sign
  // the single byte 0x80.
  EXPECT_EQ(UTF2Lat(out, reinterpret_cast<const uint8_t*>(in.data()), in.size()), in.size());
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out)), "caf\xE9 \x80 'ok !");
  const std::string stop = "ab\xE2\x80\x80zz";  // an unmapped character ends the text
  EXPECT_EQ(UTF2Lat(out, reinterpret_cast<const uint8_t*>(stop.data()), stop.size()), 2u);
}
}  // namespace
