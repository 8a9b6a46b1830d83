#pragma once
// Record of one file found by a deleted-file or formatted scan; crosses the
// process boundary as its JSON record text.

#include <cstdint>
#include <string>
#include <string_view>

#include <json/value.h>

namespace record_text {
class RecordMembers;
}

class NSDeletedFileModel {
 public:
  std::string FileName;
  std::string Path;
  std::string WriteTime;           // "%d-%.2d-%.2d %.2d:%.2d:%.2d"
  uint64_t FileSize = 0;
  uint64_t StartCluster = 0;       // FAT family; 0 on NTFS
  int64_t PerRecoverSuccess = 0;   // percent, -1 when the scanner makes no estimate
  uint64_t FileRecord = 0;         // NTFS MFT record number; 0 on the FAT family
  bool DeleteMark = false;

  // {"FileName":"..", "Path":"..", "WriteTime":"..", "FileSize":"..",
  //  "StartCluster":"..", "PerRecoverSuccess":"..", "FileRecord":"..", "DeleteMark":".."}
  std::string JsonData() const;
  // The same text, appended to `out` (a batch is written into one string).
  void AppendJsonData(std::string& out) const;

  // From a parsed record text; never fails: what is missing or not a text
  // keeps its initial value.
  static NSDeletedFileModel JsonToObj(const Json::Value& dictionary);
  // The same from the members of a record however it was read.
  static NSDeletedFileModel FromMembers(const record_text::RecordMembers& members);
  // From a record text; a text that is not a JSON object gives the initial record.
  // A record text as a client sends it back (record_text::ReadRecord).
  static NSDeletedFileModel JsonToObj(const std::string& recordText);
  static NSDeletedFileModel JsonToObj(std::string_view recordText);
  static NSDeletedFileModel JsonToObj(const char* recordText);

  bool operator==(const NSDeletedFileModel&) const = default;
};
