/*
 * Builds the record as text in one reused buffer and hands it piece by piece to an atomic file
 * writer. The constructor writes everything up to the opening of the entry array, each Append adds
 * one dictionary, and Finish closes the open elements and commits. Keys and values go through
 * AppendXmlText, which escapes markup and replaces what XML cannot hold. The size estimate runs
 * the same entry formatter over a sample, so it measures the bytes a save would produce.
 */
#include "ScanRecordWriter.h"

#include <algorithm>

namespace {

// ReadQuickXmlHeader and ReadQuickXmlEntries compare the declaration and the DOCTYPE byte for
// byte. Changed here alone, they make the quick way give up, and records fall back to the general
// reader.
constexpr const char* kHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\">\n<dict>\n";
constexpr const char* kReplacement = "\xEF\xBF\xBD";

// Length of the valid UTF-8 sequence at `at` whose code point XML allows; 0 when there is none.
size_t XmlCharLength(std::string_view text, size_t at) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return lead >= 0x20 || lead == '\t' || lead == '\n' || lead == '\r' ? 1 : 0;
  size_t length = 0;
  uint32_t code = 0;
  if ((lead & 0xE0) == 0xC0)
    length = 2, code = lead & 0x1F;
  else if ((lead & 0xF0) == 0xE0)
    length = 3, code = lead & 0x0F;
  else if ((lead & 0xF8) == 0xF0)
    length = 4, code = lead & 0x07;
  else
    return 0;
  // A sequence cut off by the end of the text is refused before its missing bytes are read.
  if (text.size() - at < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(at + i) & 0x3F);
  }
  // Indexed by length: the bytes C0 AF decode to 0x2F, below the 0x80 that two bytes must reach,
  // and are refused.
  static constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < kSmallest[length] || code > 0x10FFFF) return 0;  // overlong or too large
  if ((code >= 0xD800 && code <= 0xDFFF) || code == 0xFFFE || code == 0xFFFF) return 0;
  return length;
}

}  // namespace

// A refused byte is replaced alone and the scan resumes at the next one, so E2 82 at the end of
// the text gives two replacement characters.
void AppendXmlText(std::string& out, std::string_view text) {
  for (size_t at = 0; at < text.size();) {
    const char c = text[at];
    if (c == '&')
      out += "&amp;";
    else if (c == '<')
      out += "&lt;";
    else if (c == '>')
      out += "&gt;";
    else {
      const size_t length = XmlCharLength(text, at);
      if (length == 0) {
        out += kReplacement;
        ++at;
        continue;
      }
      out.append(text.substr(at, length));
      at += length;
      continue;
    }
    ++at;
  }
}

namespace {

void AppendKey(std::string& out, std::string_view key, int depth) {
  out.append(static_cast<size_t>(depth), '\t');
  out += "<key>";
  AppendXmlText(out, key);
  out += "</key>\n";
}

void AppendString(std::string& out, std::string_view text, int depth) {
  out.append(static_cast<size_t>(depth), '\t');
  out += "<string>";
  AppendXmlText(out, text);
  out += "</string>\n";
}

// Absent keys are left out, the rest follow the order of EntryKey.
void AppendEntryText(std::string& out, const scan_record::Entry& entry) {
  out += "\t\t<dict>\n";
  for (size_t i = 0; i < static_cast<size_t>(scan_record::EntryKey::count); ++i) {
    const auto key = static_cast<scan_record::EntryKey>(i);
    if (!entry.Has(key)) continue;
    AppendKey(out, scan_record::KeyName(key), 3);
    AppendString(out, entry.Text(key), 3);
  }
  out += "\t\t</dict>\n";
}

}  // namespace

ScanRecordWriter::ScanRecordWriter(const std::string& path, const scan_record::DiskInfo& diskInfo,
                                   const foundation::AtomicWriteOptions& options)
    : m_File(path, options) {
  m_Line = kHead;
  AppendKey(m_Line, "DiskInfo", 1);
  m_Line += "\t<dict>\n";
  // An absent value writes no key either, since a key without a value would break the dictionary.
  auto optional = [this](const char* key, const std::optional<std::string>& value) {
    if (!value) return;
    AppendKey(m_Line, key, 2);
    AppendString(m_Line, *value, 2);
  };
  // Keys in the order a property-list writer sorts them.
  optional("EndScanPoint", diskInfo.EndScanPoint);
  AppendKey(m_Line, "MediaName", 2);
  AppendString(m_Line, diskInfo.MediaName, 2);
  AppendKey(m_Line, "RecoveryType", 2);
  AppendString(m_Line, diskInfo.RecoveryType, 2);
  optional("ScanCurrentPost", diskInfo.ScanCurrentPost);
  AppendKey(m_Line, "ScanFileType", 2);
  m_Line += "\t\t<array>\n";
  for (const std::string& group : diskInfo.ScanFileType) AppendString(m_Line, group, 3);
  m_Line += "\t\t</array>\n";
  optional("StartScanPoint", diskInfo.StartScanPoint);
  optional("Version", diskInfo.Version);
  optional("VolumeKind", diskInfo.VolumeKind);
  AppendKey(m_Line, "getGBSizeFormatString", 2);
  AppendString(m_Line, diskInfo.getGBSizeFormatString, 2);
  m_Line += "\t</dict>\n";
  // The version comes before the entries, so a reader knows how to read them as they stream by.
  AppendKey(m_Line, "Version", 1);
  AppendString(m_Line, scan_record::kVersionText, 1);
  AppendKey(m_Line, "ScanData", 1);
  m_Line += "\t<array>\n";
  m_File.Write(m_Line);
}

void ScanRecordWriter::Append(const NSFileData& file) {
  if (scan_record::MakeEntry(file, m_Entry)) Append(m_Entry);
}

void ScanRecordWriter::Append(const scan_record::Entry& entry) {
  m_Line.clear();
  AppendEntryText(m_Line, entry);
  m_File.Write(m_Line);
}

// Closes the elements the constructor left open, innermost first, so no entry may be appended
// afterwards.
bool ScanRecordWriter::Finish() {
  m_File.Write("\t</array>\n</dict>\n</plist>\n");
  return m_File.Commit();
}

uint64_t EstimatedRecordBytes(const NSFileList& files) {
  // The entries of a few hundred files spread over the list stand for all of them.
  constexpr size_t kSamples = 256;
  constexpr uint64_t kHeadAndTail = 4096;
  if (files.empty()) return kHeadAndTail;
  // Fewer than 512 files give a step of 1, so all are sampled; 1000 files give a step of 3 and 334
  // samples.
  const size_t step = std::max<size_t>(1, files.size() / kSamples);
  scan_record::Entry entry;
  std::string text;
  uint64_t sampled = 0;
  uint64_t sampleBytes = 0;
  for (size_t i = 0; i < files.size(); i += step) {
    // Counted before the check, so files without an entry pull the average down.
    ++sampled;
    if (!files[i] || !scan_record::MakeEntry(*files[i], entry)) continue;
    text.clear();
    AppendEntryText(text, entry);
    sampleBytes += text.size();
  }
  // Multiplying first keeps the fraction of the average: 334 samples of 133600 bytes stand for
  // 400000 bytes in 1000 files. The list is not empty here, so sampled is at least 1.
  return kHeadAndTail + sampleBytes * files.size() / sampled;
}
