/*
 * Measures ZIP files by walking their records from the first byte, and picks the extension from
 * entry names or the stored mimetype text. Sizing reads the device and accepts local, central
 * directory and end records, stopping at anything else. The previews run a separate walk, a
 * template over device or memory bytes, which collects top-level names into a fixed 512-byte text.
 * Both walks share the descriptor helpers, because an entry written without sizes in its header
 * can only be measured by finding the descriptor behind its data.
 */
#include "CFileZipSupport.h"

#include "ByteSearch.h"
#include "CFileBytes.h"
#include "CMemoryBytes.h"
#include "ListPreviewText.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {
const uint8_t kLocalSign[] = {0x50, 0x4B, 0x03, 0x04};
const uint8_t kDescriptorSign[] = {0x50, 0x4B, 0x07, 0x08};
constexpr uint32_t kLocal = 0x04034B50;
constexpr uint32_t kCentral = 0x02014B50;
constexpr uint32_t kEnd = 0x06054B50;
constexpr uint64_t kLocalBytes = 30;
constexpr uint64_t kCentralBytes = 46;
constexpr uint64_t kEndBytes = 22;
constexpr uint64_t kDescriptorBytes = 16;
constexpr uint16_t kHasDescriptor = 0x0008;
constexpr uint64_t kDescriptorReach = 10485760;
constexpr uint64_t kLongestRecord = 2147483647;
constexpr uint64_t kLongestTotal = 2147483648;
constexpr uint64_t kContentTypesReach = 2000;
constexpr size_t kPreviewBytes = 512;
constexpr size_t kMostNames = 11;

struct NameType {
  const char* name;
  const char* ext;
};

// Central directory entries, by the beginning of the name.
const NameType kCentralNames[] = {
    {"word/", "docx"},
    {"ppt/", "pptx"},
    {"Index/Tables/", "numbers"},
    {"Metadata/DocumentIdentifier", "pages"},
    {"Data/mt", "key"},
    {"xl/", "xlsx"},
    {"META-INF/MANIFEST.MF", "jar"},
    {"META-INF/manifest.xml", "xmind"},
    {"QuickLook/", "pages"},
    {"chrome.manifest", "xpi"},
    {"imsmanifest.xml", "notebook"},
    {"links.xml", "cdr"},
    {"user.json", "sketch"},
    {"xsd/", "mmap"},
};

// Local headers, by the whole name.
const NameType kLocalNames[] = {
    {"META-INF/manifest.xml", "xmind"},
    {"Home", "sh3d"},
    {"Song.xml", "xrns"},
};

// What "[Content_Types].xml" and the entries after it mention, in the order asked.
const NameType kContentParts[] = {
    {"word/", "docx"},
    {"xl/", "xlsx"},
    {"Documents/", "xps"},
    {"ppt/", "pptx"},
};

// The stored text of a "mimetype" entry.
const NameType kMimeTypes[] = {
    {"application/vnd.sun.xml.calc", "sxc"},
    {"application/vnd.sun.xml.draw", "sxd"},
    {"application/vnd.sun.xml.writer", "sxw"},
    {"application/vnd.sun.xml.impress", "sxi"},
    {"application/vnd.oasis.opendocument.text", "odt"},
    {"application/vnd.oasis.opendocument.formula", "odf"},
    {"application/vnd.oasis.opendocument.graphics", "odg"},
    {"application/vnd.adobe.sparkler.project+dcxucf", "xd"},
    {"application/vnd.oasis.opendocument.spreadsheet", "ods"},
    {"application/vnd.oasis.opendocument.presentation", "odp"},
    {"application/vnd.oasis.opendocument.text-template", "ott"},
    {"application/vnd.oasis.opendocument.graphics-template", "otg"},
    {"application/vnd.oasis.opendocument.presentation-template", "otp"},
    {"image/openraster", "ora"},
    {"application/x-vnd.corel.draw.document+zip", "cdr"},
    {"application/x-vnd.corel.zcf.draw.document", "cdr"},
};
// Tried only after no whole text in the table above was equal, and compared by beginning.
const NameType kMimePrefixes[] = {
    {"application/x-krita", "kra"},
    {"application/epub", "epub"},
};

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// Reads at most `most` bytes, so a longer field comes back cut; callers that need the whole field
// must compare lengths.
template <class Bytes>
std::string ReadText(Bytes& file, uint64_t off, uint64_t length, size_t most) {
  std::string text(static_cast<size_t>(std::min<uint64_t>(length, most)), '\0');
  file.Copy(off, reinterpret_cast<uint8_t*>(text.data()), text.size());
  return text;
}

const char* MimeTypeExt(const std::string& text) {
  for (const auto& m : kMimeTypes)
    if (text == m.name) return m.ext;
  for (const auto& m : kMimePrefixes)
    if (StartsWith(text, m.name)) return m.ext;
  // A mimetype entry with unlisted text still gets an extension, so the walk asks no later entry
  // for one.
  return "sxw";
}

const char* CentralType(CFileBytes& file, uint64_t pos) {
  // The name length is at offset 28 and the name follows the 46 fixed bytes. A name cut to 64
  // bytes does no harm here, since only its beginning is compared.
  const std::string name = ReadText(file, pos + kCentralBytes, file.Le16(pos + 28), 64);
  for (const auto& c : kCentralNames)
    if (StartsWith(name, c.name)) return c.ext;
  return nullptr;
}

const char* LocalType(CFileBytes& file, uint64_t pos) {
  const uint16_t nameLength = file.Le16(pos + 26);
  const std::string name = ReadText(file, pos + kLocalBytes, nameLength, 64);
  // A name longer than 64 bytes was cut and could wrongly equal a listed one, so it gives no type.
  if (name.size() != nameLength) return nullptr;
  for (const auto& l : kLocalNames)
    if (name == l.name) return l.ext;
  if (name == "[Content_Types].xml") {
    // The search starts at the header itself and runs over at most 2000 bytes, so it also meets
    // the names of entries that follow closely. The table order decides when several parts occur:
    // a block with both "word/" and "xl/" is a docx.
    const uint64_t limit = std::min(file.Remaining(), pos + kContentTypesReach);
    for (const auto& part : kContentParts)
      if (FindBytes(file, pos, limit, part.name, std::strlen(part.name))) return part.ext;
    return nullptr;
  }
  if (name == "mimetype") {
    // The stored text is the entry's data, after the name and any extra field.
    const uint64_t textAt = pos + kLocalBytes + nameLength + file.Le16(pos + 28);
    // With the header at 0 and no extra field, the text starts at 30 + 8 = 38. Its length is the
    // compressed size at offset 18, which for a stored entry is the length of the text.
    return MimeTypeExt(ReadText(file, textAt, file.Le32(pos + 18), 64));
  }
  return nullptr;
}

// A local header whose sizes follow its data in a descriptor.
template <class Bytes>
bool SizedByDescriptor(Bytes& file, uint64_t pos, bool exactFlag) {
  const uint16_t flags = file.Le16(pos + 6);
  // The exact form, used by the previews, wants no other flag set; the loose one, used for sizing,
  // tests the bit alone. Flags of 0x0808 pass only the loose test.
  const bool descriptor = exactFlag ? flags == kHasDescriptor : (flags & kHasDescriptor) != 0;
  return descriptor && file.Le32(pos + 18) == 0 && file.Le32(pos + 14) == 0;
}

// The length of the record at pos that ends 16 bytes after the next descriptor signature
// before limit.
template <class Bytes>
std::optional<uint64_t> DescriptorRecord(Bytes& file, uint64_t pos, uint64_t limit) {
  const auto hit = FindBytes(file, pos, limit, kDescriptorSign, sizeof kDescriptorSign);
  if (!hit) return std::nullopt;
  // A header at 100 with the signature at 500 gives 400 + 16 = 416, so the next record is expected
  // at 516.
  return *hit - pos + kDescriptorBytes;
}

uint64_t LocalRecord(CFileBytes& file, uint64_t pos) {
  // The sum is 64-bit, so a compressed size near 4 GiB cannot wrap to a small record and slip past
  // the length limit.
  return kLocalBytes + file.Le16(pos + 26) + file.Le16(pos + 28) + uint64_t{file.Le32(pos + 18)};
}

bool IsOfficeSuffix(const char* suffix, bool memory) {
  // The read stops after 21 characters even if the suffix has no terminator.
  std::string ext(suffix, strnlen(suffix, 21));
  for (const char* office : {"docx", "xlsx", "xltx", "pptx", "xps"})
    if (ext == office) return true;
  return memory && ext == "xlam";
}

// Walks the records from the first byte, listing the top-level names of the local entries.
// `length` bounds the walk. A file in memory is searched for descriptors within its first 10 MiB,
// one on the device within 10 MiB of each record. Answers whether a local header was seen.
template <class Bytes>
bool ListNames(Bytes& file, uint64_t length, bool memory, ListPreviewText& text) {
  bool sawLocal = false;
  size_t listed = 0;
  std::string previous;
  for (uint64_t pos = 0; pos < length;) {
    const uint32_t sign = file.Le32(pos);
    uint64_t record = 0;
    if (sign == kCentral) {
      record = kCentralBytes + file.Le16(pos + 28) + file.Le16(pos + 30) + uint64_t{file.Le16(pos + 32)};
    } else if (sign == kLocal) {
      sawLocal = true;
      const uint16_t nameLength = file.Le16(pos + 26);
      record = kLocalBytes + nameLength + file.Le16(pos + 28) + uint64_t{file.Le32(pos + 18)};
      if (SizedByDescriptor(file, pos, true)) {
        const uint64_t limit =
            memory ? std::min(length, kDescriptorReach) : pos + std::min(kDescriptorReach, length - pos);
        // In memory, a record beyond the first 10 MiB has no range left to search. There, and when
        // no descriptor is found, the length from the header stands.
        if (pos < limit) record = DescriptorRecord(file, pos, limit).value_or(record);
      }
      if (listed >= kMostNames) break;
      const uint64_t nameAt = pos + kLocalBytes;
      // The name is cut at the end of the file; the comparison comes first because length - nameAt
      // would wrap if the header itself ran over the end.
      const uint64_t readable = nameAt < length ? std::min<uint64_t>(nameLength, length - nameAt) : 0;
      std::vector<uint8_t> name(static_cast<size_t>(readable));
      file.Copy(nameAt, name.data(), name.size());
      // The part before the first slash is listed, so "docs/a.txt" gives "docs"; a name without a
      // slash is listed whole.
      const size_t top = static_cast<size_t>(std::find(name.begin(), name.end(), '/') - name.begin());
      std::string entry(reinterpret_cast<const char*>(name.data()), top);
      // Only neighbours are compared: "a/x", "a/y", "b", "a/z" list as a, b, a. A name starting
      // with a slash gives an empty entry and is skipped.
      if (!entry.empty() && entry != previous) {
        if (text.Length() + top >= kPreviewBytes - 1 || !text.Append(name.data(), top, "\n")) break;
        previous = std::move(entry);
        ++listed;
      }
    } else {
      break;
    }
    if (record == 0 || record > kLongestRecord) break;
    pos += record;
  }
  return sawLocal;
}

template <class Bytes>
bool Preview(Bytes& file, uint64_t length, bool memory, unsigned char** buffer, unsigned int* outLength) {
  ListPreviewText text(kPreviewBytes);
  const bool sawLocal = ListNames(file, length, memory, text);
  // Data in memory without a single local header is refused, while a device read succeeds even
  // with an empty list.
  if (memory && !sawLocal) return false;
  *buffer = text.Release();
  *outLength = kPreviewBytes;
  return true;
}
}  // namespace

CFileZipSupport::CFileZipSupport() : CTableFileSupport("FILE_TYPE_ZIP", kLocalSign, sizeof kLocalSign) {}

// Adds up the records while they follow one another without a gap. A file with one stored
// "mimetype" entry of 39 bytes, no extra fields and no comment gives 30 + 8 + 39 = 77 for the
// local record, 46 + 8 = 54 for the central one and 22 for the end: 153 in all.
bool CFileZipSupport::GetRawFileInfo(CDiskMappingPointer& reader, SUPERREC_FILEINFO* info) {
  CFileBytes file(reader, ScanWindow());
  const uint64_t readable = file.Remaining();
  uint64_t total = 0;
  const char* ext = nullptr;
  // Each record is read only when its fixed part lies on the device, and counted only when it
  // ends there; a walk that would leave the device ends with the total so far.
  for (uint64_t pos = 0; file.OnDevice(pos, 4);) {
    const uint32_t sign = file.Le32(pos);
    uint64_t record = 0;
    if (sign == kCentral && file.OnDevice(pos, kCentralBytes)) {
      record = kCentralBytes + file.Le16(pos + 28) + file.Le16(pos + 30) + uint64_t{file.Le16(pos + 32)};
      // The first record that yields a type settles it; later ones are not asked.
      if (!ext) ext = CentralType(file, pos);
    } else if (sign == kLocal && file.OnDevice(pos, kLocalBytes)) {
      if (!ext) ext = LocalType(file, pos);
      record = LocalRecord(file, pos);
      if (record > kLongestRecord) {
        // An entry this long discards the whole size, but the extension is still set below.
        total = 0;
        break;
      }
      if (SizedByDescriptor(file, pos, false)) {
        const uint64_t limit = pos + std::min(kDescriptorReach, readable - pos);
        const auto found = DescriptorRecord(file, pos, limit);
        // Without a descriptor the entry's end is unknown, so the total keeps just the records
        // before it.
        if (!found) break;
        record = *found;
      }
    } else if (sign == kEnd && file.OnDevice(pos, kEndBytes)) {
      record = kEndBytes + file.Le16(pos + 20);
      // The end record closes the walk whether or not its comment fits on the device; it is
      // counted only if it does.
      if (file.OnDevice(pos, record)) total += record;
      break;
    } else {
      break;
    }
    if (!file.OnDevice(pos, record)) break;
    total += record;
    // The record that crosses the limit has already been counted, so the reported total can exceed
    // it.
    if (total > kLongestTotal) break;
    pos += record;
  }
  SetExt(info, ext ? ext : "zip");
  if (total != 0) {
    info->llFileSize = total;
    info->bValid = 1;
    info->bFlags |= FLAG_SIZE | FLAG_VALID;
  }
  return true;
}

bool CFileZipSupport::GetThumbnailData(CDiskMappingPointer& reader, long long, unsigned char** buffer,
                                       unsigned int* length) {
  if (!buffer || !length) return false;
  *buffer = nullptr;
  // Office documents get no list; buffer has been cleared by then, so the caller sees null.
  if (IsOfficeSuffix(szSuffix, false)) return false;
  CFileBytes file(reader, ScanWindow());
  return Preview(file, file.Remaining(), false, buffer, length);
}

bool CFileZipSupport::GetPreviewData(void* data, long long size, unsigned char** buffer, unsigned int* length) {
  if (!buffer || !length || !data) return false;
  *buffer = nullptr;
  if (IsOfficeSuffix(szSuffix, true) || size <= 0) return false;
  // The cast relies on the check above, as a negative size would become a huge bound.
  const uint64_t bound = static_cast<uint64_t>(size);
  CMemoryBytes file(static_cast<const uint8_t*>(data), bound);
  return Preview(file, bound, true, buffer, length);
}
