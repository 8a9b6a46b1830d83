/*
 * Recognises plain-text files on a device, works out their length and extension, and renders their
 * previews. The table of first lines serves the start table, the quick type check and the sizing
 * alike. Sizing measures up to the first zero, then examines 2048 bytes: opening, mail, prefix and
 * interpreter tests may set the extension in turn, embedded metadata rejects, and the classifier
 * is asked only when nothing else matched. The folded copy lives in a member, so one handler
 * object must not size two candidates at once.
 */
#include "CFileTextSupport.h"

#include "CFileBytes.h"
#include "CSignStartTable.h"
#include "RtfText.h"
#include "TextShared.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

namespace {
constexpr size_t kPreviewBytes = 4096;
constexpr size_t kLineFeedWindow = 512;
constexpr size_t kInterpreterLine = 510;
constexpr size_t kChunk = 4096;

// Known first lines, tried in this order.
const text_opening kFirstLines[] = {
    {"#!/bin/bash", "sh"},
    {"#!/bin/ksh", "sh"},
    {"#!/bin/sh", "sh"},
    {"Opera Hotlist version 2.0", "adr"},
    {"VERSION 1.0 CLASS\r\nBEGIN", "cls"},
    {"REM GENRE ", "cue"},
    {"FILE \"", "cue"},
    {"TABLE\r\n0,1\r\n", "dif"},
    {"vSg4q7j8GLrtf", "dp"},
    {"1\t\t\t\t\tthis file\t", "emka"},
    {"ENVI\r\ndescription", "hdr"},
    {"MIDlet-1:", "jad"},
    {"{\"title\":\"\",\"id\":1,\"dateAdded\":", "json"},
    {"#LyX 1.", "lyx"},
    {"\n\\version \"", "ly"},
    {"#EXTM3U", "m3u"},
    {"--- Mnemosyne Data Base --- Format Version 2 ---", "mem"},
    {"// <!-- <mdb:mork:z", "msf"},
    {"-- MySQL dump ", "sql"},
    {"-- phpMyAdmin SQL Dump", "sql"},
    {"--\n-- PostgreSQL database cluster dump", "sql"},
    {"--\r\n-- PostgreSQL database cluster dump", "sql"},
    {"# ptGui project file", "pts"},
    {"<!DOCTYPE qgis ", "qgs"},
    {"rtsp://", "ram"},
    {"REGEDIT4", "reg"},
    {"<REAPER_PROJECT ", "rpp"},
    {"#SeeNez ", "SeeNezSST"},
    {"ID;PSCALC3", "slk"},
    {"DEFAULT\n", "snz"},
    {"DEFAULT\r\n", "snz"},
    {"ISO-10303-21;", "stp"},
    {"[InternetShortcut]", "url"},
    {"<BackupMeta Id=\"", "vbm"},
    {"<?wpl version=\"1.0\"?>", "wpl"},
    {"BEGIN:VBKM", "url"},
    {"({\"windows\":[{\"tabs\":[{\"entries\":[{\"url\":\"", "sessionstore.js"},
    {"Model {", "mdl"},
    {"{\\rtf", "rtf"},
};

// Metadata that pictures and documents embed as text.
const std::string_view kEmbeddedMetadata[] = {
    "8BIM", "adobe", "exif:", "<rdf:", "<?xpacket", "<dict>", "xmp:CreatorTool>", "[camera info]"};

bool Utf16Mark(const uint8_t* bytes, size_t n) {
  return n >= 2 && ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == 0xFE && bytes[1] == 0xFF));
}

// Bytes of a UTF-16 text up to its first zero unit, at most limit units.
uint64_t Utf16Length(CFileBytes& file, uint64_t limitUnits) {
  uint8_t chunk[kChunk];
  uint64_t units = 0;
  while (units < limitUnits) {
    // The offset is taken before the inner loop advances units. The chunk size and want are both
    // even, so no unit straddles two reads.
    const uint64_t off = units * 2;
    const size_t want = static_cast<size_t>(std::min<uint64_t>(sizeof chunk, (limitUnits - units) * 2));
    file.Copy(off, chunk, want);
    // Only a zero in both bytes of an aligned unit ends the text: for FF FE 41 00 00 00 the loop
    // stops at units 2 and the length is 4, byte-order mark included.
    for (size_t i = 0; i + 1 < want; i += 2, ++units)
      if (chunk[i] == 0 && chunk[i + 1] == 0) return units * 2;
  }
  return limitUnits * 2;
}

// Bytes before the first zero byte within the first limit bytes (limit - 1 when none).
uint64_t ZeroTerminatedLength(CFileBytes& file, uint64_t limit) {
  uint8_t chunk[kChunk];
  for (uint64_t off = 0; off < limit; off += sizeof chunk) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(sizeof chunk, limit - off));
    file.Copy(off, chunk, want);
    if (const void* zero = std::memchr(chunk, 0, want))
      return off + static_cast<uint64_t>(static_cast<const uint8_t*>(zero) - chunk);
  }
  // Without a zero, a limit of 10 gives 9; the test keeps a limit of 0 from wrapping round.
  return limit > 0 ? limit - 1 : 0;
}

// Copies the preview text of bytes into out (room for room bytes, room > 0), NUL-terminated.
void CopyPreviewText(const uint8_t* bytes, size_t n, uint8_t* out, size_t room) {
  size_t take = std::min(n, room - 1);
  if (Utf16Mark(bytes, n)) {
    const void* zero = std::memchr(bytes, 0, take);
    if (zero) take = static_cast<size_t>(static_cast<const uint8_t*>(zero) - bytes);
  }
  std::memcpy(out, bytes, take);
  out[take] = 0;
}

std::string Trim(const std::string& text) {
  const char* blanks = " \t\r\n";
  const size_t first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return {};
  // For " a b \n" the first non-blank is at 1 and the last at 3, so three characters, "a b",
  // remain.
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// An RTF document's plain text, or empty.
std::string GetRTFText(const uint8_t* data, size_t size) {
  std::string text;
  if (!RtfReader::RtfStream2TextString(text, data, size)) return {};
  return Trim(text);
}
}  // namespace

CFileTextSupport::CFileTextSupport() : CTableFileSupport("FILE_TYPE_TEXT", nullptr, 0) {}

bool CFileTextSupport::HasFileSign() { return true; }

bool CFileTextSupport::GetComplexFileType(const unsigned char* bytes) {
  const text_opening* line = FirstOpening(kFirstLines, bytes, kScanProbeBytes);
  // A zero right after the opening means that no text follows it, so the candidate is refused. The
  // buffer must be readable one byte beyond the match.
  return line && bytes[line->bytes.size()] != 0;
}

bool CFileTextSupport::GetComplexFileStarts(CSignStartTable& starts) {
  for (const text_opening& line : kFirstLines)
    starts.Add(0, reinterpret_cast<const uint8_t*>(line.bytes.data()), static_cast<uint32_t>(line.bytes.size()));
  return true;
}

bool CFileTextSupport::GetRawFileInfo(CDiskMappingPointer& reader, SUPERREC_FILEINFO* info) {
  CFileBytes file(reader, ScanWindow());
  const uint64_t window = file.Window();
  // One more byte than is examined: a prefix's next byte may be read.
  uint8_t head[kExaminedBytes + 1];
  file.Copy(0, head, sizeof head);

  const bool utf16 = Utf16Mark(head, sizeof head);
  // Both limits come to half the window in bytes: a window of 4096 allows 1024 two-byte units or
  // 2048 single bytes.
  uint64_t size = utf16 ? Utf16Length(file, window / 4) : ZeroTerminatedLength(file, window / 2);
  const uint8_t* text = head;
  const size_t available = kExaminedBytes;
  // A UTF-16 text is examined after its byte-order mark.
  if (utf16) file.Copy(2, head, sizeof head);
  // Size and FLAG_SIZE are stored before the checks, so a rejected candidate leaves them in info;
  // bValid and FLAG_VALID, set at the end, mark acceptance.
  info->llFileSize = size;
  info->bFlags |= FLAG_SIZE;

  const char* ext = nullptr;
  if (const text_opening* line = FirstOpening(kFirstLines, text, available)) {
    if (text[line->bytes.size()] == 0) return false;
    ext = line->extension;
  }
  info->bFlags |= FLAG_EXT;
  // A recognised mail replaces the measured size as well as the extension. The tests below may
  // still change the extension, but this size stays.
  if (const auto mail = AppleMailSize(text, available)) {
    ext = "emlx";
    size = *mail;
    info->llFileSize = size;
  }
  if (const text_opening* prefix = NamedPrefix(text, available)) {
    if (text[prefix->bytes.size()] == 0) return false;
    ext = prefix->extension;
  }
  if (text[0] == '#' && text[1] == '!') {
    const std::string_view line(reinterpret_cast<const char*>(text + 2), kInterpreterLine);
    if (const auto found = InterpreterExtension(line, TextRules::kHandler)) ext = found->data();
  }

  // Metadata is sought in the whole examined block, not just up to the first zero, and rejects
  // even a candidate whose opening was known.
  const std::string_view raw(reinterpret_cast<const char*>(text), available);
  for (std::string_view marker : kEmbeddedMetadata)
    if (raw.find(marker) != std::string_view::npos) return false;

  const size_t l = UTF2Lat(m_Folded, text, available);
  // The line feed is sought in the raw text, within the first l bytes and at most 512. A UTF-16
  // line feed also contains the byte 0x0A, so it is found too.
  if (l < 10 || !std::memchr(text, '\n', std::min(l, kLineFeedWindow))) return false;
  if (!ext && starts_with_nocase(text, available, "rem ")) ext = "bat";
  if (!ext) {
    const std::string_view folded(reinterpret_cast<const char*>(m_Folded),
                                  std::strlen(reinterpret_cast<char*>(m_Folded)));
    const auto kind = ClassifyFoldedText(folded, raw, TextRules::kHandler);
    if (!kind) return false;
    ext = kind->data();
  }
  SetExt(info, ext);
  info->bValid = 1;
  info->bFlags |= FLAG_VALID;
  return true;
}

bool CFileTextSupport::GetPreviewData(void* data, long long size, unsigned char** buffer, unsigned int* length) {
  if (!data || size <= 0 || !buffer || !*buffer || !length || *length == 0) return false;
  uint8_t* out = *buffer;
  const size_t room = *length;
  const auto* bytes = static_cast<const uint8_t*>(data);
  const size_t n = static_cast<size_t>(size);
  // The extension is compared before anything is written, because the output overwrites it. An RTF
  // document that yields no text falls through to the raw copy.
  if (room >= 4 && std::strncmp(reinterpret_cast<const char*>(out), "rtf", 3) == 0) {
    const std::string text = GetRTFText(bytes, n);
    if (!text.empty()) {
      const size_t take = std::min(text.size(), room - 1);
      std::memcpy(out, text.data(), take);
      out[take] = 0;
      return true;
    }
  }
  CopyPreviewText(bytes, n, out, room);
  return true;
}

bool CFileTextSupport::GetThumbnailData(CDiskMappingPointer& reader, long long size, unsigned char** buffer,
                                        unsigned int* length) {
  if (!buffer) return false;
  CFileBytes file(reader, 0);
  uint8_t bytes[kPreviewBytes];
  // A size of zero or less gives an empty string; a larger one is cut to 4095 bytes so that the
  // NUL still fits.
  const size_t n = size > 0 ? static_cast<size_t>(std::min<long long>(size, kPreviewBytes - 1)) : 0;
  file.Copy(0, bytes, n);
  // Ownership of this array passes to the caller through buffer.
  auto* out = new unsigned char[kPreviewBytes];
  CopyPreviewText(bytes, n, out, kPreviewBytes);
  *buffer = out;
  if (length && *length != 0) *length = kPreviewBytes;
  return true;
}
