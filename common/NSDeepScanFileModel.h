#pragma once
// Record of one carved file found by the deep scan; crosses the process
// boundary as its JSON record text.

#include <cstdint>
#include <string>
#include <string_view>

#include <json/value.h>

namespace record_text {
class RecordMembers;
}

class NSDeepScanFileModel {
 public:
  uint64_t Base = 0;    // device offset of the scan window holding the file
  uint64_t Offset = 0;  // file start inside that window: Base + Offset
  uint64_t FileSize = 0;
  uint64_t ReadBlockSize = 0;  // window of the scan; later reads use it
  int32_t ScanBlockSize = 0;   // step of the scan; later reads align to it
  std::string Extname;         // extension without the dot
  std::string VolumeName;      // device that was scanned

  // {"Base":"..", "Offset":"..", "FileSize":"..", "ReadBlockSize":"..",
  //  "ScanBlockSize":"..", "Extname":"..", "VolumeName":".."}
  std::string JsonData() const;
  // The same text, appended to `out` (a batch is written into one string).
  void AppendJsonData(std::string& out) const;

  static NSDeepScanFileModel JsonToObj(const Json::Value& dictionary);
  // The same from the members of a record however it was read.
  static NSDeepScanFileModel FromMembers(const record_text::RecordMembers& members);
  // A record text as a client sends it back (record_text::ReadRecord).
  static NSDeepScanFileModel JsonToObj(const std::string& recordText);
  static NSDeepScanFileModel JsonToObj(std::string_view recordText);
  static NSDeepScanFileModel JsonToObj(const char* recordText);

  bool operator==(const NSDeepScanFileModel&) const = default;
};
