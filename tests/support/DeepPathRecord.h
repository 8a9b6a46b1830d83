#pragma once
// A scan record of one deleted file whose folder path is as deep as asked, each folder named "d":
// a hostile record's depth without a fixture of its size.
#include <cstddef>
#include <cstdint>
#include <string>

inline std::string DeepFolderPath(size_t depth) {
  std::string path;
  path.reserve(depth * 2 + 1);
  for (size_t level = 0; level < depth; ++level) path += "/d";
  return path + "/";
}

// The record as this program writes it, for a disk of that name, kind and size, read by a deleted
// files' scan.
inline std::string DeepPathRecord(size_t depth, const std::string& mediaName, const std::string& volumeKind,
                                  uint64_t size, const std::string& fileName = "deep.jpg") {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
         "<key>DiskInfo</key>\n<dict>\n"
         "<key>VolumeKind</key><string>" +
         volumeKind +
         "</string>\n"
         "<key>MediaName</key><string>" +
         mediaName +
         "</string>\n"
         "<key>getGBSizeFormatString</key><string>" +
         std::to_string(size) +
         "</string>\n"
         "<key>RecoveryType</key><string>E_Scan_File</string>\n"
         "<key>ScanFileType</key><array><string>IMAGE</string></array>\n"
         "<key>ScanCurrentPost</key><string>0</string>\n"
         "<key>StartScanPoint</key><string>0</string>\n"
         "<key>EndScanPoint</key><string>0</string>\n"
         "</dict>\n<key>ScanData</key>\n<array>\n<dict>\n"
         "<key>Type</key><string>DeletedFile</string>\n"
         "<key>FileName</key><string>" +
         fileName +
         "</string>\n"
         "<key>Path</key><string>" +
         DeepFolderPath(depth) +
         "</string>\n"
         "<key>WriteTime</key><string>2023-05-06 07:08:09</string>\n"
         "<key>FileSize</key><string>1500</string>\n"
         "<key>StartCluster</key><string>77</string>\n"
         "<key>PerRecoverSuccess</key><string>90</string>\n"
         "<key>FileRecord</key><string>42</string>\n"
         "<key>DeleteMark</key><string>1</string>\n"
         "</dict>\n</array>\n<key>Version</key><string>300</string>\n</dict>\n</plist>\n";
}
