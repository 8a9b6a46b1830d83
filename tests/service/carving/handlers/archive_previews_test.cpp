/*
 * Compares the name lists that archive handlers make from a file in memory, through
 * GetPreviewData, and from a device, through GetThumbnailData. FromMemory and FromDevice wrap the
 * two calls, copy the answer into a Preview and free the buffer, so the tests compare plain
 * values. Expected lists are given per sample and suffix; further tests cover empty lengths, null
 * arguments, cut archives and an ISO image built with long names.
 */
#include "ArchiveSamples.h"
#include "CDiskMappingPointer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {
// The answer of either route. An empty text stands both for no buffer and for an empty list;
// `answered` keeps the handler's own verdict apart.
struct Preview {
  bool answered = false;
  std::string text;
  unsigned int length = 0;
};

// The length goes in as well as out. It starts at 1 by default, because some kinds treat 0 on
// entry differently, as EmptyLengthStaysEmpty shows.
Preview FromMemory(CFileSupport& handler, const std::vector<uint8_t>& file, unsigned int length = 1) {
  // A copy of exactly the file's length, so that the sanitizer sees any read past its end.
  auto data = std::make_unique<uint8_t[]>(file.size());
  std::memcpy(data.get(), file.data(), file.size());
  unsigned char* buffer = nullptr;
  Preview out;
  out.length = length;
  out.answered = handler.GetPreviewData(data.get(), static_cast<long long>(file.size()), &buffer, &out.length);
  // Read up to the terminating zero, not by length: for the lists the length is that of the kind's
  // output, such as 512 for a ZIP list of 26 characters. A handler must therefore end its text
  // with a zero.
  if (buffer) out.text = reinterpret_cast<const char*>(buffer);
  // The handler allocates with new[] and the caller owns the result; a buffer left null is
  // harmless here.
  delete[] buffer;
  return out;
}

// Lays the file behind 777 random bytes, so a handler that reads from the device's start instead
// of the reader's position gets noise. The disk is declared before the reader and so outlives it.
Preview FromDevice(CFileSupport& handler, const std::vector<uint8_t>& file, unsigned int length = 1) {
  std::vector<uint8_t> image = RandomBytes(777, 5);
  image.insert(image.end(), file.begin(), file.end());
  TempFile disk(image);
  CDiskMappingPointer reader(disk.Path(), 0, 0, 0, 65536, 512);
  // EXPECT rather than ASSERT, since ASSERT can only be used in a function that returns void.
  EXPECT_TRUE(reader.SetDiskPointer(777));
  unsigned char* buffer = nullptr;
  Preview out;
  out.length = length;
  out.answered = handler.GetThumbnailData(reader, static_cast<long long>(file.size()), &buffer, &out.length);
  if (buffer) out.text = reinterpret_cast<const char*>(buffer);
  delete[] buffer;
  return out;
}

struct ListCase {
  const char* file;
  const char* suffix;
  const char* text;  // null: no preview
  unsigned int memoryLength;
  unsigned int deviceLength;
};

class ListPreviews : public testing::TestWithParam<ListCase> {};

// Makes the handler of the sample's row and gives it the suffix under test. The suffix matters:
// sample.docx yields a list as "zip" and none as "docx".
std::unique_ptr<CFileSupport> HandlerFor(const ListCase& c) {
  for (const ArchiveSample& s : kArchiveSamples)
    if (std::string(s.file) == c.file) {
      auto handler = s.make();
      std::strncpy(handler->szSuffix, c.suffix, sizeof handler->szSuffix - 1);
      return handler;
    }
  throw std::runtime_error("no sample");
}

const char kIsoList[] =
    "A_RATHE0.TXT;1\nA_RATHE1.TXT;1\nA_RATHE2.TXT;1\nA_RATHE3.TXT;1\nA_RATHE4.TXT;1\nA_RATHE5.TXT;1\n"
    "A_RATHE6.TXT;1\nA_RATHE7.TXT;1\nDOCS\nNUMBERS.TXT;1\n";
}  // namespace

// The same list from the file in memory and from the device, with each kind's output length.
TEST_P(ListPreviews, TopLevelNamesFromMemoryAndFromTheDevice) {
  const ListCase& c = GetParam();
  const auto bytes = LoadArchiveSample(c.file);
  // Each call gets a new handler, so nothing the memory route leaves behind can help the device
  // route. The temporary lives until the end of the whole expression, which covers the call.
  const Preview memory = FromMemory(*HandlerFor(c), bytes);
  const Preview device = FromDevice(*HandlerFor(c), bytes);
  EXPECT_EQ(memory.answered, c.text != nullptr);
  EXPECT_EQ(device.answered, c.text != nullptr);
  EXPECT_EQ(memory.text, c.text ? c.text : "");
  EXPECT_EQ(device.text, c.text ? c.text : "");
  // Lengths are compared only where a list is expected. For the ISO list in memory the expected 1
  // is the value passed in, while the device route reports 2,048.
  if (c.text) {
    EXPECT_EQ(memory.length, c.memoryLength);
    EXPECT_EQ(device.length, c.deviceLength);
  }
}

// A folder appears once, by its top name, however many files it holds. The CAB list ends its names
// with "\r\n", the others with "\n".
INSTANTIATE_TEST_SUITE_P(Archives, ListPreviews,
                         testing::Values(ListCase{"sample.rar", "rar", "docs\nnumbers.txt\n", 4096, 4096},
                                         ListCase{"sample.cab", "cab",
                                                  "numbers.txt\r\nreadme.txt\r\npage2.txt\r\nnoise.png\r\n", 4096,
                                                  4096},
                                         ListCase{"sample.zip", "zip", "numbers.txt\ndocs\npictures\n", 512, 512},
                                         ListCase{"descriptor.zip", "zip", "numbers.txt\ndocs\n", 512, 512},
                                         ListCase{"sample.odt", "odt", "mimetype\ncontent.xml\nstyles.xml\n", 512, 512},
                                         ListCase{"sample.docx", "zip", "[Content_Types].xml\n_rels\nword\n", 512, 512},
                                         ListCase{"sample.docx", "docx", nullptr, 0, 0},
                                         ListCase{"sample.iso", "iso", kIsoList, 1, 2048}),
                         [](const testing::TestParamInfo<ListCase>& info) {
                           // The suffix is part of the name because sample.docx appears twice; the
                           // file name alone would give two tests the same name.
                           std::string name = std::string(info.param.file) + "_as_" + info.param.suffix;
                           for (char& c : name)
                             if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

// An empty length on entry stays empty for the RAR and CAB lists, which still fill the buffer.
TEST(ListPreviewLength, EmptyLengthStaysEmpty) {
  for (const char* file : {"sample.rar", "sample.cab"}) {
    const auto bytes = LoadArchiveSample(file);
    for (const Preview& p : {FromMemory(*HandlerFor({file, "", nullptr, 0, 0}), bytes, 0),
                             FromDevice(*HandlerFor({file, "", nullptr, 0, 0}), bytes, 0)}) {
      EXPECT_TRUE(p.answered) << file;
      EXPECT_EQ(p.length, 0u) << file;
      EXPECT_FALSE(p.text.empty()) << file;
    }
  }
}

TEST(ListPreviewArguments, NullBufferOrLengthAnswersFalse) {
  const auto bytes = LoadArchiveSample("sample.zip");
  // Each kind gets the ZIP sample's bytes, since the null buffer has to be refused whatever the
  // data are.
  for (const ArchiveSample& s : kArchiveSamples) {
    auto handler = s.make();
    unsigned int length = 1;
    EXPECT_FALSE(handler->GetPreviewData(const_cast<uint8_t*>(bytes.data()), static_cast<long long>(bytes.size()),
                                         nullptr, &length))
        << s.file;
  }
  unsigned char* buffer = nullptr;
  unsigned int length = 1;
  CFileZipSupport zip;
  EXPECT_FALSE(
      zip.GetPreviewData(const_cast<uint8_t*>(bytes.data()), static_cast<long long>(bytes.size()), &buffer, nullptr));
  EXPECT_FALSE(zip.GetPreviewData(nullptr, 10, &buffer, &length));
  // Still null after both refusals, so there is nothing to free.
  EXPECT_EQ(buffer, nullptr);
}

// Every archive cut anywhere: the memory lists read only the bytes they were given (the
// sanitizer watches the exact-length copy) and the device lists stop at the device's end.
TEST(ListPreviewBounds, TruncatedArchivesAreReadWithinTheirBytes) {
  for (const ArchiveSample& s : kArchiveSamples) {
    const auto bytes = LoadArchiveSample(s.file);
    const size_t step = std::max<size_t>(1, bytes.size() / 96);
    for (size_t cut = 1; cut < bytes.size(); cut += step) {
      const std::vector<uint8_t> part(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
      // One handler serves both routes here, memory first, with the suffix its factory left in it.
      auto handler = s.make();
      const Preview memory = FromMemory(*handler, part);
      const Preview device = FromDevice(*handler, part);
      // 4,096 is the longest list length in the table above; a text that long would leave no room
      // for its terminating zero.
      EXPECT_LT(memory.text.size(), 4096u) << s.file << " cut at " << cut;
      EXPECT_LT(device.text.size(), 4096u) << s.file << " cut at " << cut;
    }
  }
}

namespace {
// An ISO image whose root directory holds `names` entries with names of `nameLength` bytes.
std::vector<uint8_t> IsoWithLongNames(size_t names, uint8_t nameLength) {
  constexpr size_t kSector = 2048;
  constexpr size_t kRootSector = 18;
  // Twenty sectors: the descriptor in sector 16 and the root directory from 18, with one more
  // sector behind it. Eleven names of 200 bytes need 2 * 34 + 11 * 250 = 2,818 bytes, which fit
  // the last two.
  std::vector<uint8_t> image((kRootSector + 2) * kSector, 0);
  uint8_t* pvd = &image[16 * kSector];
  pvd[0] = 1;
  std::memcpy(pvd + 1, "CD001", 5);
  // The root's own record sits at byte 156 of the descriptor, with the directory's sector two
  // bytes in. That field is little-endian, so setting its low byte is enough for 18.
  pvd[156] = 34;
  pvd[158] = kRootSector;
  size_t pos = kRootSector * kSector;
  // Appends one directory record at pos and moves pos past it: the record's length first, the
  // name's length at 32, the name from 33.
  auto record = [&](uint8_t length, const std::string& name) {
    image[pos] = length;
    image[pos + 32] = static_cast<uint8_t>(name.size());
    std::memcpy(&image[pos + 33], name.data(), name.size());
    pos += length;
  };
  // The directory itself and its parent come first, named by the bytes 0 and 1. Neither may appear
  // in the list.
  record(34, std::string(1, '\0'));
  record(34, std::string(1, '\1'));
  for (size_t i = 0; i < names; ++i) {
    std::string name(nameLength, static_cast<char>('a' + i));
    // Rock Ridge fields after the name: bytes that must not reach the list.
    record(static_cast<uint8_t>(std::min<size_t>(255, 33 + nameLength + 1 + 16)), name);
    // pos has already moved on, so this is the record's last byte. For a name of 200 bytes the
    // record has 250, and the X lies well behind the name's end at 233.
    image[pos - 1] = 'X';
  }
  return image;
}
}  // namespace

// Long names fill the device list's 2,048 bytes before eleven are listed: the list stops at the
// last whole name instead of running past its buffer.
TEST(IsoListPreview, LongNamesStopAtTheLastWholeName) {
  const auto image = IsoWithLongNames(11, 200);
  CFileISOSupport iso;
  const Preview device = FromDevice(iso, image);
  const Preview memory = FromMemory(iso, image);
  ASSERT_TRUE(device.answered);
  ASSERT_TRUE(memory.answered);
  std::string expected;
  for (int i = 0; i < 11; ++i) expected += std::string(200, static_cast<char>('a' + i)) + "\n";
  EXPECT_EQ(memory.text, expected);
  // Each name takes 201 bytes with its line end: ten make 2,010, and an eleventh would reach
  // 2,211, beyond 2,048.
  EXPECT_EQ(device.text, expected.substr(0, 10 * 201));
  EXPECT_EQ(device.length, 2048u);
}
