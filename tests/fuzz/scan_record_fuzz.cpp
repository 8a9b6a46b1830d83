// A scan-record file imported whole, as the record window does: the streaming XML reader or the
// binary property-list reader, the reading rules of every field, and the found files filed into
// the type, time and path trees. Any disk the record names is taken as attached and readable.
// The quick way through XML records must read what the general XML reader does.
#include <atomic>
#include <cstdlib>
#include <string>

#include "DiskFixtures.h"
#include "FuzzDevice.h"
#include "ReadEntriesText.h"
#include "ScanRecordJobs.h"

namespace {

NSDiskModelPtr AttachedDisk() {
  diskarbitration::DiskAppearance appearance = MakeDisk("disk4s1", "msdos", "Camera", "/media/Camera", 500107862016);
  appearance.description[diskarbitration::kDAMediaBlockSize] = int64_t{512};
  return NSDiskModel::Create(appearance.description, QString::fromStdString(appearance.wholeBSDName),
                             std::make_shared<FakeReadProbe>(true, false));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const NSDiskModelPtr disk = AttachedDisk();
  static FuzzDevice file;
  file.Assign(data, size);
  ScanRecordImportEnvironment environment;
  environment.searchDisk = [](const std::string&, const std::string&, uint64_t) { return std::vector{disk}; };
  environment.kextUsable = [] { return true; };
  std::atomic<bool> stop{false};
  ScanRecordImport imported;
  const std::string path = file.Path();
  ImportScanRecord(path, environment, stop, imported);
  if (ReadEntriesText(path, ScanRecordReader::XmlRoute::quick) !=
          ReadEntriesText(path, ScanRecordReader::XmlRoute::general) ||
      ReadHeaderText(path, false, ScanRecordReader::XmlRoute::quick) !=
          ReadHeaderText(path, false, ScanRecordReader::XmlRoute::general) ||
      ReadHeaderText(path, true, ScanRecordReader::XmlRoute::quick) !=
          ReadHeaderText(path, true, ScanRecordReader::XmlRoute::general))
    std::abort();
  return 0;
}
