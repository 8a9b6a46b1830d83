/*
 * Tests the handlers for Office compound files, PDF, DWG, SQLite, EXE and Outlook stores. Whole
 * and altered samples run through the shared checks of HandlerCases.h, fed by the kSamples and
 * ChangeCase tables. The helpers patch single fields of a sample in place, above all in the
 * compound file's directory and sector tables, so each change has one known effect. Separate tests
 * cover types told by directory names, where a PDF ends, the DWG preview picture and mail stores
 * built from a bare header.
 */
#include "ByteOrder.h"
#include "CFileCADSupport.h"
#include "CFileExeSupport.h"
#include "CFileOfficeSupport.h"
#include "CFileOutlookSupport.h"
#include "CFilePDFSupport.h"
#include "CFileSqlSupport.h"
#include "HandlerCases.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <stdexcept>

namespace {
// Compound files share one handler, so for those rows the extension shows that the content was
// told apart and not just the container recognised.
const SampleCase kSamples[] = {
    {"word.doc", Make<CFileOfficeSupport>, "doc"},       {"excel.xls", Make<CFileOfficeSupport>, "xls"},
    {"powerpoint.ppt", Make<CFileOfficeSupport>, "ppt"}, {"thumbs.db", Make<CFileOfficeSupport>, "db"},
    {"plain.ole", Make<CFileOfficeSupport>, "ole"},      {"sample.pdf", Make<CFilePDFSupport>, "pdf"},
    {"linearized.pdf", Make<CFilePDFSupport>, "pdf"},    {"sample.dwg", Make<CFileCADSupport>, "dwg"},
    {"sample.db", Make<CFileSqlSupport>, "db"},          {"sample.exe", Make<CFileExeSupport>, "exe"},
};

// Replaces dots only, so "word.doc" becomes "word_doc"; a sample file with a dash or space in its
// name would give an invalid test name.
std::string SampleName(const testing::TestParamInfo<SampleCase>& info) {
  std::string name = info.param.file;
  for (char& c : name)
    if (c == '.') c = '_';
  return name;
}

// Adds a zero high byte to each character, which is right for ASCII only. The terminator is left
// to the callers.
std::string Utf16(const std::string& ascii) {
  std::string out;
  for (char c : ascii) out += {c, '\0'};
  return out;
}

// Offset of the compound-file directory entry with this name.
size_t EntryNamed(const std::vector<uint8_t>& b, const std::string& name) {
  // The stored length counts the 2-byte terminator: "Data" takes 4 * 2 + 2 = 10 bytes. Comparing
  // length and text together keeps a name from matching a longer one that begins with it.
  const std::string stored = Utf16(name) + std::string(2, '\0');
  // Steps through the file after the 512-byte header in entries of 128 bytes without following the
  // sector chains. That works because directory sectors start on multiples of 512, so their
  // entries fall on these steps.
  for (size_t at = 512; at + 128 <= b.size(); at += 128)
    if (LoadLe(&b[at + 64], 2) == stored.size() && std::memcmp(&b[at], stored.data(), stored.size()) == 0) return at;
  throw std::runtime_error("no entry " + name);
}

// Changes only the name and its length, so the entry keeps its place, its links and its stream. A
// name may have at most 31 characters, since the field holds 64 bytes with the terminator.
void Rename(std::vector<uint8_t>& b, const std::string& from, const std::string& to) {
  const size_t at = EntryNamed(b, from);
  const std::string stored = Utf16(to) + std::string(2, '\0');
  // Clears the whole field first; otherwise a shorter name would leave the tail of the old one
  // behind it.
  std::fill(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(at + 64), 0);
  PutText(b, at, stored);
  // The length is at most 64, so its high byte is 0.
  b[at + 64] = static_cast<uint8_t>(stored.size());
  b[at + 65] = 0;
}

// Returns the first place of the text and throws if there is none, so a change cannot silently
// miss its target.
size_t Find(const std::vector<uint8_t>& b, const std::string& text) {
  const auto hit = std::search(b.begin(), b.end(), text.begin(), text.end());
  if (hit == b.end()) throw std::runtime_error("no " + text);
  return static_cast<size_t>(hit - b.begin());
}

// Puts another number after the linearization dictionary's "/L".
void SetLinearizedLength(std::vector<uint8_t>& b, const std::string& number) {
  // Steps over the three characters of "/L " to the first digit. The number must be followed by
  // something other than a digit, which ends the scan below.
  size_t at = Find(b, "/L ") + 3;
  size_t end = at;
  while (b[end] >= '0' && b[end] <= '9') ++end;
  // Old digits go out and new ones in, so a number of another length shifts the rest of the file.
  b.erase(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(end));
  b.insert(b.begin() + static_cast<std::ptrdiff_t>(at), number.begin(), number.end());
}

// The FAT named 110 times: 109 times by the header and once by a DIFAT sector appended to the file.
void FatThroughDifatSector(std::vector<uint8_t>& b, uint32_t sectorOfFat110) {
  // Sector numbers leave out the 512-byte header: a file of 5,120 bytes has sectors 0 to 8, and
  // the appended one becomes 10 - 1 = 9. The length must be a multiple of 512.
  const uint32_t difatSector = static_cast<uint32_t>(b.size() / 512 - 1);
  // Entries of 0xFFFFFFFF name no sector, so only the first one, set below, counts.
  std::vector<uint8_t> difat(512, 0xFF);
  PutLe32(difat, 0, sectorOfFat110);
  // The last four bytes of a DIFAT sector link to the next; 0xFFFFFFFE ends the chain.
  PutLe32(difat, 508, 0xFFFFFFFE);
  Append(b, difat);
  // The header must agree with the new layout: the number of FAT sectors at 44, the first DIFAT
  // sector at 68 and the number of DIFAT sectors at 72.
  PutLe32(b, 44, 110);
  PutLe32(b, 68, difatSector);
  PutLe32(b, 72, 1);
  // The 109 entries in the header all name sector 0, where the sample keeps its FAT.
  for (size_t k = 0; k < 109; ++k) PutLe32(b, 76 + 4 * k, 0);
}

class DocumentSample : public testing::TestWithParam<SampleCase> {};
class DocumentChange : public testing::TestWithParam<ChangeCase> {};
}  // namespace

TEST_P(DocumentSample, SizedExactlyAtOffsetZeroAndBehindAnUnalignedPrefix) { ExpectSizedWherever(GetParam()); }

TEST_P(DocumentSample, CutShortAtTheDeviceEndIsReadWithinTheDevice) { ExpectCutShortStaysWithin(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Samples, DocumentSample, testing::ValuesIn(kSamples), SampleName);

TEST_P(DocumentChange, Outcome) { ExpectChangeOutcome(GetParam()); }

// Worked numbers: 237 FAT sectors are one more than 109 + 127. One FAT sector describes 128
// sectors of 512 bytes, or 65,536, so the first 109 copies account for 109 * 65536 and the last
// adds 4,096. SQLite stores its page size high byte first: 00 01 stands for 65536, and 10 such
// pages make 655,360 bytes, while 03 E8 is 1000, no power of two. The EXE rows count from the PE
// header at 0x80: sections at +6, flags at +22 and +23.
INSTANTIATE_TEST_SUITE_P(
    Changes, DocumentChange,
    testing::Values(
        // The summary stream names Word; without it, the "WordDocument" text still does.
        ChangeCase{"office_word_without_summary", "word.doc", Make<CFileOfficeSupport>,
                   [](auto& b) { Rename(b, "\x05SummaryInformation", "\x05Other"); }, true, true, Whole(), "doc"},
        // An application name claiming more bytes than its stream holds is read within the stream.
        ChangeCase{"office_summary_text_longer_than_stream", "word.doc", Make<CFileOfficeSupport>,
                   [](auto& b) { PutLe32(b, Find(b, "Microsoft Office Word") - 4, 0x7FFFFFFF); }, true, true, Whole(),
                   "doc"},
        ChangeCase{"office_stream_larger_than_file", "word.doc", Make<CFileOfficeSupport>,
                   [](auto& b) { PutLe32(b, EntryNamed(b, "1Table") + 120, 100000); }, false, false, 0},
        ChangeCase{"office_fat_beyond_half_window", "word.doc", Make<CFileOfficeSupport>, [](auto&) {}, false, false, 0,
                   nullptr, 1024},
        ChangeCase{"office_byte_order_mark", "word.doc", Make<CFileOfficeSupport>, [](auto& b) { b[28] = 0xFF; }, false,
                   false, 0},
        ChangeCase{"office_version_3_with_4096_byte_sectors", "word.doc", Make<CFileOfficeSupport>,
                   [](auto& b) { b[30] = 12; }, false, false, 0},
        // One DIFAT sector adds 127 entries to the header's 109: a FAT of 237 sectors has no names.
        ChangeCase{"office_more_fat_sectors_than_difat_entries", "word.doc", Make<CFileOfficeSupport>,
                   [](auto& b) { FatThroughDifatSector(b, 0), PutLe32(b, 44, 237); }, false, false, 0, nullptr,
                   1 << 20},
        // The 110th FAT sector comes from the DIFAT sector: 110 copies of the FAT size the file.
        ChangeCase{"office_fat_sector_named_by_difat_sector", "word.doc", Make<CFileOfficeSupport>,
                   [](auto& b) { FatThroughDifatSector(b, 0); }, true, true, 109 * 65536 + 4096, "doc", 1 << 17},
        ChangeCase{"office_difat_sector_names_no_sector", "word.doc", Make<CFileOfficeSupport>,
                   [](auto& b) { FatThroughDifatSector(b, 0xFFFFFFFF); }, false, false, 0, nullptr, 1 << 17},
        ChangeCase{"pdf_illustrator", "sample.pdf", Make<CFilePDFSupport>,
                   [](auto& b) { PutText(b, 20, "<</Illustrator "); }, true, true, Whole(), "ai"},
        ChangeCase{"pdf_incremental_update", "sample.pdf", Make<CFilePDFSupport>,
                   [](auto& b) { PutText(b, b.size() - 1, "\r\n1 0 obj\n<<>>\nendobj\n%%EOF\n"); }, true, true, Whole(),
                   "pdf"},
        ChangeCase{"pdf_linearized_length_4096", "linearized.pdf", Make<CFilePDFSupport>,
                   [](auto& b) { SetLinearizedLength(b, "4096"); }, true, false, 0, "pdf"},
        ChangeCase{"pdf_byte_6_not_printable", "sample.pdf", Make<CFilePDFSupport>, [](auto& b) { b[6] = 0x01; }, false,
                   false, 0},
        // A block ending in 16 zero bytes ends the drawing at its last non-zero word before them.
        ChangeCase{"dwg_block_ending_in_zeros", "sample.dwg", Make<CFileCADSupport>,
                   [](auto& b) { std::fill(b.begin() + 1024 - 20, b.begin() + 1024, 0); }, true, true, 1024 - 20,
                   "dwg"},
        ChangeCase{"dwg_end_beyond_window", "sample.dwg", Make<CFileCADSupport>, [](auto&) {}, false, false, 0, nullptr,
                   2048},
        ChangeCase{"sqlite_page_size_65536_stored_as_1", "sample.db", Make<CFileSqlSupport>,
                   [](auto& b) { b[16] = 0, b[17] = 1, PutBe32(b, 28, 10); }, true, true, 655360, "db"},
        ChangeCase{"sqlite_page_size_not_a_power_of_two", "sample.db", Make<CFileSqlSupport>,
                   [](auto& b) { b[16] = 0x03, b[17] = 0xE8; }, false, false, 0},
        // Without a page count the pages are walked to the device end, far short of 100 MB here.
        ChangeCase{"sqlite_no_page_count_on_a_small_device", "sample.db", Make<CFileSqlSupport>,
                   [](auto& b) { PutBe32(b, 28, 0); }, false, false, 0},
        ChangeCase{"exe_dll", "sample.exe", Make<CFileExeSupport>, [](auto& b) { b[0x80 + 23] |= 0x20; }, false, false,
                   0, "dll"},
        ChangeCase{"exe_not_executable", "sample.exe", Make<CFileExeSupport>, [](auto& b) { b[0x80 + 22] &= ~0x02; },
                   false, false, 0},
        ChangeCase{"exe_reserved_word_set", "sample.exe", Make<CFileExeSupport>, [](auto& b) { b[42] = 1; }, false,
                   false, 0},
        // Without sections and symbols there is no size, and the engine drops the file.
        ChangeCase{"exe_without_sections", "sample.exe", Make<CFileExeSupport>, [](auto& b) { b[0x80 + 6] = 0; }, true,
                   true, 0, "exe"}),
    [](const testing::TestParamInfo<ChangeCase>& info) { return std::string(info.param.name); });

// The compound-file directory names tell the kin apart; rules about a name's place in its
// directory sector look at "Stream" (the sector's second entry) and "Data" (the third).
TEST(OfficeNames, TellTheTypeApart) {
  // `stream` and `data` are the new names of the sample's entries "Stream" and "Data"; ext is the
  // type they must lead to.
  struct Case {
    const char* stream;
    const char* data;
    const char* ext;
  };
  // A row that keeps "Stream" or "Data" leaves that entry as it was, since renaming to the same
  // name writes the same bytes. The rows expecting "ole" put a name that counts elsewhere into the
  // third entry, where it must be ignored.
  const Case cases[] = {
      {"Scene", "Data", "max"},
      {"Licom", "Data", "amb"},
      {"doc.det", "Data", "psmodel"},
      {"Version", "Data", "snt"},
      {"Workbook", "Data", "xls"},
      {"CONTENTS", "Data", "wps"},
      {"PageMaker", "Data", "p65"},
      {"JNBVersion", "Data", "jnb"},
      {"ImagesStore", "Data", "albm"},
      {"WksSSWorkBook", "Data", "xlr"},
      {"VisioDocument", "Data", "vsd"},
      {"swXmlContents", "Data", "sld"},
      {"manifest.camxml", "Data", "camrec"},
      {"StarCalcDocument", "Data", "sdc"},
      {"StarDrawDocument3", "Data", "sda"},
      {"file_COMPANY_FILE", "Data", "qbb"},
      {"NativeContent_MAIN", "Data", "qpw"},
      {"StarWriterDocument", "Data", "sdw"},
      {"PowerPoint Document", "Data", "ppt"},
      {"__nameid_version1.0", "Data", "msg"},
      {"ISolidWorksInformation", "Data", "sld"},
      {"\x05WilcomDesignInformationDDD", "Data", "emb"},
      {"DgnFile", "Data", "dgn"},
      // Names that count only as a sector's second entry.
      {"Stream", "Version", "ole"},
      {"Stream", "doc.det", "ole"},
      {"Stream", "DgnFile", "ole"},
      // "Workbook" gives way to any other name, before or after it.
      {"Workbook", "VisioDocument", "vsd"},
      {"VisioDocument", "Workbook", "vsd"},
      // No listed name: the texts of the file decide.
      {"WordDocument", "Data", "doc"},
      {"Stream", "StarImpress", "sdd"},
      {"1", "Catalog", "db"},
      {"1", "2", "db"},
  };
  for (const Case& c : cases) {
    auto bytes = ReadSample("plain.ole");
    // Each lookup goes by the old name, so both entries must still carry theirs when their turn
    // comes. The sample is read anew for each row.
    Rename(bytes, "Data", c.data);
    Rename(bytes, "Stream", c.stream);
    const SizingOutcome out = SizeSample(Make<CFileOfficeSupport>, bytes, 0, 0);
    EXPECT_TRUE(out.accepted && out.valid) << c.stream << " " << c.data;
    // Renaming moves no bytes, so the size stays that of the whole sample whatever type is found.
    EXPECT_EQ(out.size, bytes.size()) << c.stream << " " << c.data;
    EXPECT_EQ(out.ext, c.ext) << c.stream << " " << c.data;
  }
}

TEST(Pdf, ReportsItsVersionAsName) {
  const SizingOutcome out = SizeSample(Make<CFilePDFSupport>, ReadSample("sample.pdf"), 0, 0);
  EXPECT_EQ(out.name, "version:1.7");
}

// A PDF ends at its first "%%EOF" line that no further update section follows; where a zero byte
// follows the marker, it ends at that byte.
TEST(Pdf, EndsAtTheEofLineThatNoUpdateFollows) {
  const std::vector<uint8_t> pdf = ReadSample("sample.pdf");
  // The pieces of an update section. Put together with or without the body, they let the section
  // begin either with an object or directly with "xref"; the handler has to see both as a
  // continuation.
  const std::string body = "7 0 obj\n<< /Producer (update) >>\nendobj\n";
  const std::string table = "xref\n0 1\n0000000000 65535 f \r\n7 1\n0000005640 00000 n \r\n";
  const std::string trailer = "trailer\n<< /Size 8 /Prev 5634 >>\nstartxref\n5700\n%%EOF\n";
  struct Case {
    const char* name;
    std::string update;  // appended to the sample
    std::vector<uint8_t> after;
  };
  // The trailing 70,000 bytes stand for whatever follows the file on a device. Random bytes must
  // not pass for another update, and the zeros cover the end at a zero byte.
  const Case cases[] = {
      {"random_after", "", RandomBytes(70000, 11)},
      {"update_of_a_body_then_random", body + table + trailer, RandomBytes(70000, 12)},
      {"update_of_a_table_only_then_random", table + trailer, RandomBytes(70000, 13)},
      {"zeros_after", "", std::vector<uint8_t>(70000, 0)},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = pdf;
    bytes.insert(bytes.end(), c.update.begin(), c.update.end());
    // Taken after the update is added and before the foreign bytes are, so it is the end the
    // handler must find.
    const size_t whole = bytes.size();
    Append(bytes, c.after);
    const SizingOutcome out = SizeSample(Make<CFilePDFSupport>, bytes, 0, 0, false);
    EXPECT_TRUE(out.accepted && out.valid) << c.name;
    EXPECT_EQ(out.size, whole) << c.name;
  }
}

// A length too long for 64 bits stays at the largest number; the engine keeps the record to the
// device's end.
TEST(Pdf, LinearizedLengthSaturates) {
  auto bytes = ReadSample("linearized.pdf");
  // Thirty digits, where the largest 64-bit number, 18446744073709551615, has twenty. A reader
  // that let the number wrap would report some smaller, believable length.
  SetLinearizedLength(bytes, "123456789012345678901234567890");
  const SizingOutcome out = SizeSample(Make<CFilePDFSupport>, bytes, 0, 0);
  EXPECT_TRUE(out.accepted && out.valid);
  EXPECT_EQ(out.size, std::numeric_limits<uint64_t>::max());
}

namespace {
// The result of one DWG preview; the bytes stay empty when the handler hands out no buffer.
struct Preview {
  bool made = false;
  std::vector<uint8_t> bytes;
};

// Calls the handler on a private copy and takes over the buffer, which the handler allocates with
// new[] and the caller frees. The length is used only when there is a buffer.
Preview DwgPreview(const std::vector<uint8_t>& file) {
  CFileCADSupport handler;
  unsigned char* buffer = nullptr;
  unsigned int length = 0;
  std::vector<uint8_t> copy = file;  // the handler may read only what it is given
  Preview out;
  out.made = handler.GetPreviewData(copy.data(), static_cast<long long>(copy.size()), &buffer, &length);
  if (buffer) out.bytes.assign(buffer, buffer + length);
  delete[] buffer;
  return out;
}

// The sample's picture list: the section at 0x100, its bitmap entry 30 bytes on.
constexpr size_t kPictureEntry = 0x100 + 30;
}  // namespace

TEST(DwgPreview, TheBitmapEntryBecomesABmpFile) {
  const auto file = ReadSample("sample.dwg");
  // The entry is a kind byte, then the picture's offset and its size, each in 4 bytes with the
  // lowest first.
  const uint32_t start = static_cast<uint32_t>(LoadLe(&file[kPictureEntry + 1], 4));
  const uint32_t size = static_cast<uint32_t>(LoadLe(&file[kPictureEntry + 5], 4));
  const Preview preview = DwgPreview(file);
  ASSERT_TRUE(preview.made);
  ASSERT_EQ(preview.bytes.size(), size + 54 + 14);
  EXPECT_EQ(preview.bytes[0], 'B');
  EXPECT_EQ(preview.bytes[1], 'M');
  EXPECT_EQ(LoadLe(&preview.bytes[2], 4), size + 54);
  // Where the pixels begin: 14 bytes of file header, 40 of bitmap header and a palette of 256
  // colours of 4 bytes, 14 + 40 + 1024 = 1078.
  EXPECT_EQ(LoadLe(&preview.bytes[10], 4), 1078u);
  // The picture is copied unchanged behind the 14-byte file header, which a DWG does not store.
  EXPECT_TRUE(std::equal(file.begin() + start, file.begin() + start + size, preview.bytes.begin() + 14));
}

TEST(DwgPreview, EntriesOutsideTheDataGiveNone) {
  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> change;
  };
  // Offset 13 holds the address of the picture list, whose bitmap entry lies 30 bytes on. An
  // address of size - 34 therefore leaves 4 bytes for an entry that needs 9. A picture size of
  // 0xFFFFFFFF plus the 68 extra bytes would wrap to 67 in 32 bits, so a check made after the
  // addition would pass it.
  const Case cases[] = {
      {"not a drawing", [](auto& b) { b[2] = 'X'; }},
      {"address negative", [](auto& b) { PutLe32(b, 13, 0x80000000); }},
      {"entry past the data", [](auto& b) { PutLe32(b, 13, static_cast<uint32_t>(b.size() - 34)); }},
      {"not a picture", [](auto& b) { b[kPictureEntry] = 1; }},
      {"start past the data", [](auto& b) { PutLe32(b, kPictureEntry + 1, static_cast<uint32_t>(b.size())); }},
      {"picture past the data", [](auto& b) { PutLe32(b, kPictureEntry + 5, static_cast<uint32_t>(b.size())); }},
      {"picture size wraps", [](auto& b) { PutLe32(b, kPictureEntry + 5, 0xFFFFFFFF); }},
      {"cut before the entry", [](auto& b) { b.resize(kPictureEntry + 4); }},
  };
  for (const Case& c : cases) {
    auto file = ReadSample("sample.dwg");
    c.change(file);
    const Preview preview = DwgPreview(file);
    // A refusal must also leave no buffer behind, so both the answer and the bytes are checked.
    EXPECT_FALSE(preview.made) << c.name;
    EXPECT_TRUE(preview.bytes.empty()) << c.name;
  }
}

TEST(MailStores, SizedFromTheirHeaders) {
  // `recognised` is the verdict on the probe and `accepted` the one on the sizing. They differ for
  // headers of the right kind whose length is too small or absent.
  struct Case {
    const char* name;
    std::vector<uint8_t> head;
    std::function<void(std::vector<uint8_t>&)> fill;
    bool recognised;
    bool accepted;
    uint64_t size;
    const char* ext;
  };
  const std::vector<uint8_t> dbx = {0xCF, 0xAD, 0x12, 0xFE};
  const std::vector<uint8_t> pst = {'!', 'B', 'D', 'N'};
  // In the "!BDN" files byte 10 decides where the length stands: with 14 or 15 it is read at 168,
  // with 23 at 184. The accepted lengths of 4096, 5000 and 6000 exceed the 1,024 bytes built here,
  // so they can only come from the header.
  const Case cases[] = {
      {"express folder", dbx, [](auto& b) { PutLe32(b, 124, 4096); }, true, true, 4096, "dbx"},
      {"express folder too short", dbx, [](auto& b) { PutLe32(b, 124, 127); }, true, false, 0, nullptr},
      {"8-bit data file", pst, [](auto& b) { b[10] = 14, PutLe32(b, 168, 5000); }, true, true, 5000, "pst"},
      {"8-bit data file too short", pst, [](auto& b) { b[10] = 15, PutLe32(b, 168, 460); }, true, false, 0, nullptr},
      {"wide data file", pst, [](auto& b) { b[10] = 23, PutLe32(b, 184, 6000); }, true, true, 6000, "pst"},
      {"wide data file too short", pst, [](auto& b) { b[10] = 23, PutLe32(b, 184, 512); }, true, false, 0, nullptr},
      {"express store header",
       {0x9C, 0xCB, 0xCB, 0x8D, 0x13, 0x75, 0xD2, 0x11, 0x91, 0x58, 0x00, 0xC0, 0x4F, 0x79, 0x56, 0xA4},
       [](auto&) {},
       true,
       false,
       0,
       nullptr},
      {"other", {'!', 'B', 'D', 'X'}, [](auto&) {}, false, false, 0, nullptr},
  };
  for (const Case& c : cases) {
    // Fields that a case does not set read as zero.
    std::vector<uint8_t> file(1024, 0);
    // The signature goes in first and the fill function then adds the version and length fields
    // behind it.
    std::copy(c.head.begin(), c.head.end(), file.begin());
    c.fill(file);
    CFileOutlookSupport handler;
    // These stores have more than one possible signature, so they are recognised through
    // GetComplexFileType instead of a fixed sign.
    EXPECT_FALSE(handler.HasFileSign()) << c.name;
    uint8_t probe[kScanProbeBytes] = {};
    std::copy(file.begin(), file.begin() + kScanProbeBytes, probe);
    EXPECT_EQ(handler.GetComplexFileType(probe), c.recognised) << c.name;
    // Sized even when the probe was refused: the unknown header must be turned down here as well.
    const SizingOutcome out = SizeBehindPrefix(handler, file, 0);
    EXPECT_EQ(out.accepted && out.valid, c.accepted) << c.name;
    // Declined rows carry a null extension, which must not be compared with a string.
    if (c.accepted) {
      EXPECT_EQ(out.size, c.size) << c.name;
      EXPECT_EQ(out.ext, c.ext) << c.name;
    }
  }
}
