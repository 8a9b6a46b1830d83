// The folders the application writes preview copies and automatic scan records into, with the
// user's cache folder on a device the application reads or on a folder whose device cannot be
// told: both go to the runtime folder, and nothing lands on the volume.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "MountedVolume.h"
#include "NSDiskModel.h"
#include "PreviewCache.h"
#include "ReadDevices.h"
#include "ScanRecordFolder.h"

namespace {

NSDiskModelPtr DiskElsewhere() {
  // The scanned disk's description names another disk: the devices read decide alone.
  diskarbitration::DADescription description;
  description[diskarbitration::kDAMediaBSDName] = std::string("sdz1");
  description[diskarbitration::kDAVolumeKind] = std::string("msdos");
  return NSDiskModel::Create(description);
}

struct PlaceCase {
  const char* label;
  MountedVolume::Kind kind;
  bool noteRead;  // the volume's own device is read
};

class OwnFileFolders : public testing::TestWithParam<PlaceCase> {};

TEST_P(OwnFileFolders, PreviewCopiesAndScanRecordsGoToTheRuntimeFolder) {
  MountedVolume volume(GetParam().kind);
  if (!volume.Skip().empty()) GTEST_SKIP() << volume.Skip();
  char pattern[] = "/var/tmp/mirendale-runtime-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::string runtime = pattern;
  ::setenv("XDG_CACHE_HOME", (volume.Path() + "/cache").c_str(), 1);
  ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  const MountedVolume::Listing before = volume.List();
  if (GetParam().noteRead) foundation::NoteDeviceRead(volume.Device());

  EXPECT_EQ(PreviewCacheRoot(DiskElsewhere()), runtime + "/Mirendale/.Preview") << GetParam().label;
  EXPECT_EQ(ScanRecordFolder(DiskElsewhere()), runtime + "/Mirendale/MirendaleRecovery") << GetParam().label;
  EXPECT_EQ(volume.List(), before) << GetParam().label;

  foundation::ForgetDevicesRead();
  ::unsetenv("XDG_CACHE_HOME");
  ::unsetenv("XDG_RUNTIME_DIR");
  std::filesystem::remove_all(runtime);
}

INSTANTIATE_TEST_SUITE_P(Places, OwnFileFolders,
                         testing::Values(PlaceCase{"a volume read", MountedVolume::Kind::Ext4, true},
                                         PlaceCase{"exFAT through FUSE, read", MountedVolume::Kind::ExfatFuse, true},
                                         PlaceCase{"a FUSE mount of no device", MountedVolume::Kind::Fusefat, false}));

}  // namespace
