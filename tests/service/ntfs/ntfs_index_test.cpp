// Folder lookup through the directory indexes of the fixture volume.

#include <gtest/gtest.h>

#include "CFileRecord.h"
#include "CNTFSVolume.h"
#include "NTFSFixture.h"
#include "NTFSIndex.h"

namespace {

// Each test opens its own CNTFSVolume on the prepared image, under a mount path that the looked-up
// paths must start with. A failed ASSERT here keeps the test body from running, so the tests use
// volume_ without checking it.
class NTFSIndexLookup : public ::testing::Test {
 protected:
  void SetUp() override {
    bsd_ = PrepareNTFSImage("ntfs");
    ASSERT_FALSE(bsd_.empty());
    volume_ = std::make_unique<CNTFSVolume>(bsd_, U"/mnt/ntfs");
    ASSERT_TRUE(volume_->IsVolumeOK());
  }
  std::string bsd_;
  std::unique_ptr<CNTFSVolume> volume_;
};

// A trailing slash changes nothing, and a path outside the mount path gives -1 instead of being
// looked up from the root.
TEST_F(NTFSIndexLookup, RootFolderIsRecordFive) {
  EXPECT_EQ(volume_->GetMFTIndexFromPathNTFS(U"/mnt/ntfs"), 5);
  EXPECT_EQ(volume_->GetMFTIndexFromPathNTFS(U"/mnt/ntfs/"), 5);
  EXPECT_EQ(volume_->GetMFTIndexFromPathNTFS(U"/elsewhere/Docs"), -1);
}

TEST_F(NTFSIndexLookup, FoldersResolveWithoutCaseAndFilesDoNot) {
  int64_t docs = volume_->GetMFTIndexFromPathNTFS(U"/mnt/ntfs/Docs/2024/Q3");
  // Records 0 to 15 are reserved for the volume's own metadata files, so an ordinary folder has to
  // resolve to 16 or higher.
  EXPECT_GE(docs, 16);
  EXPECT_EQ(volume_->GetMFTIndexFromPathNTFS(U"/mnt/ntfs/DOCS/2024/q3"), docs);
  EXPECT_GE(volume_->GetMFTIndexFromPathNTFS(U"/mnt/ntfs/报告"), 16);
  EXPECT_EQ(volume_->GetMFTIndexFromPathNTFS(U"/mnt/ntfs/Docs/old-budget.xlsx"), -1);  // deleted
  EXPECT_EQ(volume_->GetMFTIndexFromPathNTFS(U"/mnt/ntfs/readme.txt"), -1);          // a file
  // 300 characters exceed the 255 an NTFS name can hold, so no index entry can match.
  EXPECT_EQ(volume_->GetMFTIndexFromPathNTFS(U"/mnt/ntfs/" + std::u32string(300, U'a')), -1);
}

TEST_F(NTFSIndexLookup, LargeFolderIsSearchedThroughItsIndexBlocks) {
  int64_t inbox = volume_->GetMFTIndexFromPathNTFS(U"/mnt/ntfs/Mail/Inbox");
  ASSERT_GE(inbox, 16);
  CFileRecord folder(volume_.get());
  // The mask is set before ParseAttrs, which goes by it when it picks the attributes to keep.
  folder.SetAttrMask(ntfs::kMaskIndex);
  ASSERT_TRUE(folder.ParseFileRecord(uint64_t(inbox)));
  ASSERT_TRUE(folder.ParseAttrs());
  auto* alloc = static_cast<const CAttr_IndexAlloc*>(folder.GetFirstAttr(ntfs::kAttrIndexAllocation));
  ASSERT_NE(alloc, nullptr);
  EXPECT_GT(alloc->GetIndexBlockCount(), 0u);

  for (const char32_t* name : {U"message-0001.eml", U"MESSAGE-0150.EML", U"Message-0200.Eml"}) {
    CIndexEntry found;
    ASSERT_TRUE(folder.FindSubEntry(name, found)) << std::u32string(name).size();
    EXPECT_FALSE(found.IsDirectoryEntry());
    CFileRecord file(volume_.get());
    file.SetAttrMask(ntfs::kMaskNames);
    ASSERT_TRUE(file.ParseFileRecord(found.GetFileReference()));
    ASSERT_TRUE(file.ParseAttrs());
    // GetParentRef is compared with the bare record number, so it must come back without the
    // sequence number that a file reference carries in its top 16 bits.
    EXPECT_EQ(file.GetParentRef(), uint64_t(inbox));
  }
  CIndexEntry missing;
  // One past the highest number looked up above: the search must end with false, not with a
  // neighbouring entry.
  EXPECT_FALSE(folder.FindSubEntry(U"message-0201.eml", missing));
}

}  // namespace
