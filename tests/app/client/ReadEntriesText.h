#pragma once
// What the tests and the fuzz harness compare the two ways of reading XML records by.
#include "ScanRecordReader.h"

#include <sstream>
#include <string>

// The entries a route of the reader hands on, each key with its text, and how the reading ended.
// Of a record found unreadable only that is told: the entries before the fault are dropped by an
// import, and how many the general reader hands on depends on how far it decoded ahead.
inline std::string ReadEntriesText(const std::string& path, ScanRecordReader::XmlRoute route) {
  std::ostringstream out;
  ScanRecordReader reader(path);
  ScanRecordHeader header;
  reader.ReadHeader(header);
  const ScanRecordReader::Result result = reader.ReadEntries(
      [&out](const scan_record::Entry& entry, double) {
        out << "{";
        for (size_t i = 0; i < static_cast<size_t>(scan_record::EntryKey::count); ++i) {
          const auto key = static_cast<scan_record::EntryKey>(i);
          if (entry.Has(key)) out << scan_record::KeyName(key) << "=" << entry.Text(key) << ";";
        }
        out << "}";
        return true;
      },
      route);
  if (result == ScanRecordReader::Result::unreadable) return "unreadable";
  out << " " << static_cast<int>(result);
  return out.str();
}

// The header a route of the reader reads: whether it was read, "Version" and "DiskInfo".
inline std::string ReadHeaderText(const std::string& path, bool diskInfoOnly, ScanRecordReader::XmlRoute route) {
  ScanRecordReader reader(path);
  ScanRecordHeader header;
  if (!reader.ReadHeader(header, diskInfoOnly, route)) return "unreadable";
  std::ostringstream out;
  out << "Version=" << header.Version.value_or("<none>") << ";";
  if (const std::optional<scan_record::DiskInfo>& info = header.DiskInfo) {
    out << "DiskInfo{" << info->VolumeKind.value_or("<none>") << ";" << info->MediaName << ";"
        << info->getGBSizeFormatString << ";" << info->RecoveryType << ";" << info->ScanCurrentPost.value_or("<none>")
        << ";" << info->StartScanPoint.value_or("<none>") << ";" << info->EndScanPoint.value_or("<none>") << ";"
        << info->Version.value_or("<none>") << ";";
    for (const std::string& group : info->ScanFileType) out << group << ",";
    out << "}";
  }
  return out.str();
}
