#pragma once
// Reads a scan record. XML records (what this program writes) are streamed: the entries go by
// one at a time and memory stays bounded whatever the number of files; the entries are read the
// quick way (ScanRecordXmlEntries.h) and by the general XML reader from where that gives up. Binary property lists
// are read whole (bounded by the property-list size limit). Values that are no text are read as
// the text of their number or truth value; containers where a text belongs count as absent.

#include "ScanRecordFormat.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace foundation {
class PlistValue;
}

struct ScanRecordHeader {
  std::optional<std::string> Version;             // the root's "Version"
  std::optional<scan_record::DiskInfo> DiskInfo;  // absent when the root holds none
};

class ScanRecordReader {
 public:
  enum class Result { done, stopped, unreadable };
  // Called for each "ScanData" entry with the part of the file read so far (0 to 1); false stops.
  using EntryVisitor = std::function<bool(const scan_record::Entry& entry, double fractionRead)>;

  explicit ScanRecordReader(std::string path);
  ~ScanRecordReader();

  // How an XML record is read where it holds entries: the quick way, the general reader taking
  // over where that gives up; or by the general reader alone (what the quick way is checked against).
  enum class XmlRoute { quick, general };
  // The root's "Version" and "DiskInfo"; false when the file is missing, no property list, or
  // its root is no dictionary.
  // With diskInfoOnly the reading ends as soon as "DiskInfo" is in (the resume offer needs no more).
  bool ReadHeader(ScanRecordHeader& header, bool diskInfoOnly = false, XmlRoute route = XmlRoute::quick);
  // The entries of "ScanData" in order (none when it is missing); entries that are no
  // dictionaries are skipped.
  Result ReadEntries(const EntryVisitor& visit, XmlRoute route = XmlRoute::quick);

 private:
  bool LoadBinary();
  // The header by the general XML reader; with stopAtEntries it stops, setting metEntries, where
  // it would pass over the entries before the header is complete.
  bool XmlHeader(ScanRecordHeader& header, bool diskInfoOnly, bool stopAtEntries, bool& metEntries);

  std::string m_Path;
  bool m_Binary = false;
  std::unique_ptr<foundation::PlistValue> m_Tree;  // binary records only
};
