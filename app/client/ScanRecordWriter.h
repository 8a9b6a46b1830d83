#pragma once
// Writes a scan record as an XML property list, entry by entry, so a record of millions of files
// never stands in memory whole. The file replaces its target only when finished; a writer dropped
// before that leaves the target as it was.

#include "AtomicFile.h"
#include "ScanRecordFormat.h"

#include <cstdint>
#include <string>

class ScanRecordWriter {
 public:
  // Starts the record: "DiskInfo", "Version" and the opening of "ScanData".
  ScanRecordWriter(const std::string& path, const scan_record::DiskInfo& diskInfo,
                   const foundation::AtomicWriteOptions& options = {});

  // Appends the file's entry; a file with neither record adds nothing.
  void Append(const NSFileData& file);
  void Append(const scan_record::Entry& entry);
  // Closes the record and puts it in place; false when anything could not be written.
  bool Finish();
  bool ok() const { return m_File.ok(); }
  // Why it could not be written (error 0 while nothing failed).
  const foundation::WriteFailure& Failure() const { return m_File.Failure(); }

 private:
  foundation::AtomicFileWriter m_File;
  scan_record::Entry m_Entry;  // reused for every file
  std::string m_Line;
};

// Text made safe for an XML document: markup characters escaped, and what XML cannot hold at all
// (invalid UTF-8, control characters other than tab and line ends) replaced by U+FFFD.
void AppendXmlText(std::string& out, std::string_view text);

// About the bytes a record of these files takes (the room a save needs), from a sample of them.
uint64_t EstimatedRecordBytes(const NSFileList& files);
