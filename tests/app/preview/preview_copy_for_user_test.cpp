// As root acting for a user, a viewer that plays a file from its copy (a sound over what one answer
// carries) gets that copy, written by the real service into the run's own cache with root's rights,
// where the user may not write: the run's own files stay root's. The run lives in a child of its
// own with a private mount table, so root's cache folder is a memory file system of the test's.

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <QSlider>

#include <filesystem>
#include <fstream>
#include <string>

#include "ActingForUser.h"
#include "FolderOfItsOwn.h"
#include "NSWindowPlaySound.h"
#include "PreviewTestSupport.h"
#include "RunInChild.h"
#include "SoundPlayView.h"

namespace {

// A WAV of 16-bit mono samples, a little over the size one answer carries.
PreviewBytes LongTone() {
  constexpr uint32_t kRate = 8000;
  const uint32_t dataBytes = static_cast<uint32_t>(PreviewSource::kWholeContentsLimit) + 64 * 1024;
  PreviewBytes wav(44 + dataBytes, 0);
  auto put = [&wav](size_t at, uint32_t value, int width) {
    for (int i = 0; i < width; ++i) wav[at + i] = static_cast<uint8_t>(value >> (8 * i));
  };
  std::copy_n("RIFF", 4, wav.begin());
  put(4, 36 + dataBytes, 4);
  std::copy_n("WAVEfmt ", 8, wav.begin() + 8);
  put(16, 16, 4);
  put(20, 1, 2);  // PCM
  put(22, 1, 2);  // mono
  put(24, kRate, 4);
  put(28, kRate * 2, 4);
  put(32, 2, 2);
  put(34, 16, 2);
  std::copy_n("data", 4, wav.begin() + 36);
  put(40, dataBytes, 4);
  for (uint32_t i = 0; i < dataBytes / 2; ++i) put(44 + 2 * i, (i / 10) % 2 ? 0x2000 : 0xE000, 2);
  return wav;
}

// Exit codes of the child, each a step that failed.
enum Step { kShown = 0, kNamespace = 2, kNotShown = 3, kNoCopy = 4, kNotRoots = 5 };

}  // namespace

TEST(PreviewCopyForAUser, ASoundOverOneAnswerPlaysFromACopyThatIsRoots) {
  if (::geteuid() != 0) GTEST_SKIP() << "root acting for a user needs root";
  constexpr uid_t kUser = 4100081;
  const int status = RunInChild([] {
    ::alarm(120);  // a child that hangs ends by this, failing the test
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        !MountFolderOfItsOwn("/var/cache", "mode=0755") ||
        // The child ends by _exit, past every scratch folder's removal: they go with its /tmp.
        !MountFolderOfItsOwn("/tmp", "mode=1777"))
      _exit(kNamespace);
    const ActingForUser forUser(kUser);
    TestApplication();
    const PreviewBytes tone = LongTone();
    FoundOnScannedVolume found(tone, "long.wav", "wav");
    NSWindowPlaySound window;
    window.ShowFilePreview(found.file, ServicePreviewSource(found.file, found.disk));
    if (!WaitFor([&] { return window.PlayView() && window.PlayView()->videoSlider()->maximum() > 0; }, 60000))
      _exit(kNotShown);
    int copies = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator("/var/cache/Mirendale/.Preview")) {
      if (!entry.is_regular_file()) continue;
      ++copies;
      struct stat info {};
      if (::stat(entry.path().c_str(), &info) != 0 || info.st_uid != 0 ||
          info.st_size != static_cast<off_t>(tone.size()))
        _exit(kNotRoots);
    }
    _exit(copies == 1 ? kShown : kNoCopy);
  });
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), kShown);
}
