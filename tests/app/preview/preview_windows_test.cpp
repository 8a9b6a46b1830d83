// Preview dispatch by extension, the hex dump, and every preview window fed with fixture files
// through a stand-in data source. With MIRENDALE_SCREENSHOT_DIR set the grabs are kept as PNGs.

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "FolderOfItsOwn.h"
#include "HexDump.h"
#include "HexTable.h"
#include "LocalizedText.h"
#include "NSAlert.h"
#include "NSDiskManager.h"
#include "NSFileRecoveryManager.h"
#include "NSFilePreviewFormat.h"
#include "NSPreViewDocument.h"
#include "NSPreViewImage.h"
#include "NSPreViewWindow.h"
#include "NSPreviewWindows.h"
#include "NSTools.h"
#include "OffDeviceFolders.h"
#include "OwnChildren.h"
#include "PictureReaderRun.h"
#include "PictureDecodeBudget.h"
#include "PreviewCache.h"
#include "PreviewDispatch.h"
#include "PreviewPicture.h"
#include "PreviewTestSupport.h"
#include "TestPictures.h"
#include "RunInChild.h"
#include "RecoveryFailure.h"
#include "ScopedTmpfs.h"
#include "ShellGuiSupport.h"
#include "TemporaryFolder.h"

// What a message shows: without the marks that bind a path into one piece.
QString Shown(QString text) { return text.remove(QChar(0x2060)); }

TEST(PreviewDispatch, KindByExtension) {
  const struct {
    const char* name;
    PreviewWindowKind kind;
  } cases[] = {
      {"a.jpg", PreviewWindowKind::Image},        {"HOLIDAY.JPG", PreviewWindowKind::Image},
      {"scan.pdf", PreviewWindowKind::Image},     {"notes.txt", PreviewWindowKind::Document},
      {"main.CPP", PreviewWindowKind::Document},  {"backup.zip", PreviewWindowKind::Document},
      {"song.MP3", PreviewWindowKind::PlaySound}, {"clip.mp4", PreviewWindowKind::PlayVideo},
      {"setup.exe", PreviewWindowKind::Other},    {"movie.mkv", PreviewWindowKind::Other},
      {"README", PreviewWindowKind::Other},       {"archive.tar.gz", PreviewWindowKind::Other},
  };
  for (const auto& c : cases) EXPECT_EQ(PreviewWindowKindOf(c.name), c.kind) << c.name;
}

TEST(PreviewDispatch, TablesCompareExactly) {
  const NSFilePreviewFormat& format = NSFilePreviewFormat::shareInstance();
  EXPECT_TRUE(format.isPreviewImage(".jpg"));
  EXPECT_FALSE(format.isPreviewImage(".JPG"));
  const struct {
    const char* extension;
    bool thumbnail;
  } cases[] = {{".txt", true},  {".zip", true},  {".mp3", true},  {".rtf", true},
               {".mp4", false}, {".wav", false}, {".exe", false}, {"", false}};
  for (const auto& c : cases) EXPECT_EQ(format.isThumbnailPreview(c.extension), c.thumbnail) << c.extension;
}

TEST(HexDump, RowsOffsetsAndTexts) {
  PreviewBytes twenty(20);
  for (size_t i = 0; i < twenty.size(); ++i) twenty[i] = static_cast<uint8_t>(i);
  const std::vector<std::string> rows = hex_dump::HexRows(twenty);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], "000102030405060708090A0B0C0D0E0F");
  EXPECT_EQ(rows[1], "10111213");
  EXPECT_EQ(hex_dump::LineText(0), "00000000");
  EXPECT_EQ(hex_dump::LineText(1), "00000016");
  EXPECT_EQ(hex_dump::HexText(rows[0]), "00 01 02 03  04 05 06 07  08 09 0A 0B  0C 0D 0E 0F  ");

  const std::vector<std::string> many = hex_dump::HexRows(PreviewBytes(2000, 0x41));
  ASSERT_EQ(many.size(), 120u);
  EXPECT_EQ(hex_dump::LineText(many.size() - 1), "00001904");
  EXPECT_TRUE(hex_dump::HexRows({}).empty());

  const struct {
    const char* digits;
    const char* text;
  } data[] = {{"4D5A0001", "MZ.\x01"}, {"4D5A0090", ""}, {"414", ""}, {"4G", ""}};
  for (const auto& d : data) EXPECT_EQ(hex_dump::DataText(d.digits), d.text) << d.digits;
}

TEST(PreviewWindows, ImageWindowShowsFixturePicture) {
  TestApplication();
  for (const char* sample :
       {"carving/sample.png", "carving/sample.jpg", "carving/sample.gif", "carving/linearized.pdf"}) {
    FakeSource fake;
    fake.image = ReadFixture(sample);
    ASSERT_FALSE(fake.image->empty()) << sample;
    NSPreViewImage window;
    window.ShowFilePreview(FoundFile("picture", fake.image->size()), fake.Make());
    ASSERT_TRUE(WaitFor([&] { return window.LoadingText()->text() != Tr("Loading"); })) << sample;
    EXPECT_FALSE(window.PreViewImage()->pixmap().isNull()) << sample;
    EXPECT_EQ(window.LoadingText()->text(), QCoreApplication::applicationName()) << sample;
    if (std::string(sample) == "carving/sample.png") Screenshot(window, "preview-image");
  }
  // The service's answer for a non-picture: a text and no image.
  FakeSource textOnly;
  textOnly.text = "plain";
  NSPreViewImage window;
  window.ShowFilePreview(FoundFile("x.png", 5), textOnly.Make());
  ASSERT_TRUE(WaitFor([&] { return window.LoadingText()->text() == Tr("FileIsNoExists"); }));
  EXPECT_TRUE(window.PreViewImage()->pixmap().isNull());
  // A picture whose header asks for more than the decode bound is too large to show, not missing.
  FakeSource huge;
  huge.image = BmpHeader(16000, 16000);
  NSPreViewImage hugeWindow;
  hugeWindow.ShowFilePreview(FoundFile("huge.bmp", huge.image->size()), huge.Make());
  ASSERT_TRUE(WaitFor([&] { return hugeWindow.LoadingText()->text() == Tr("PictureTooLargeToShow"); }));
  EXPECT_TRUE(hugeWindow.PreViewImage()->pixmap().isNull());
  // A picture refused for want of room among the decodes under way is neither too large nor
  // missing: the window says to try again.
  {
    const PictureDecodeReservation all =
        PictureDecodeReservation::Reserve(kPictureDecodeBudgetMiB * 1024 * 1024, std::chrono::milliseconds(0));
    ASSERT_TRUE(all);
    FakeSource small;
    small.image = ReadFixture("carving/sample.png");
    NSPreViewImage busyWindow;
    busyWindow.ShowFilePreview(FoundFile("busy.png", small.image->size()), small.Make());
    ASSERT_TRUE(WaitFor([&] { return busyWindow.LoadingText()->text() == Tr("PictureBusyTryAgain"); }));
    EXPECT_NE(Tr("PictureBusyTryAgain"), "PictureBusyTryAgain");
  }
}

// A preview the user moved on from ends its reader at once: the reader is gone and its share of
// the budget given back long before its time, and the next picture is shown.
TEST(PreviewWindows, ASupersededPreviewsReaderIsGoneAtOnce) {
  TestApplication();
  struct KeptRun {
    PictureReaderRun run = CurrentPictureReaderRun();
    ~KeptRun() { CurrentPictureReaderRun() = run; }
  } kept;
  // Bytes that start "HANGS" are read by a reader that never answers (the reader tests' stand-in),
  // with a time far past the test's waits.
  CurrentPictureReaderRun() = [](const PictureReaderRequest& request, const PictureByteReader& read) {
    char head[6] = {};
    read(0, reinterpret_cast<uint8_t*>(head), 5);
    if (std::string(head) != "HANGS") return ReadInPictureReader(request, read);
    PictureReaderRequest hanging = request;
    hanging.aimKB = 1;  // the stand-in's "hangs"
    hanging.limits.time = std::chrono::minutes(5);
    return ReadInPictureReader(hanging, read, STAND_IN_READER);
  };
  const auto hangingReader = [] {
    for (const pid_t child : OwnChildren())
      if (ProgramOf(child) == "stand_in_reader") return child;
    return pid_t{0};
  };
  FakeSource hanging;
  const std::string start = "HANGS and some bytes";
  hanging.image = PreviewBytes(start.begin(), start.end());
  NSPreViewImage window;
  window.ShowFilePreview(FoundFile("hangs.png", start.size()), hanging.Make());
  pid_t reader = 0;
  ASSERT_TRUE(WaitFor([&] { return (reader = hangingReader()) != 0; }, 30000));
  EXPECT_GT(PictureDecodeReservation::HeldBytes(), 0u);
  FakeSource next;
  next.image = ReadFixture("carving/sample.png");
  window.ShowFilePreview(FoundFile("next.png", next.image->size()), next.Make());
  // Gone (ended and reaped) within the waits, minutes before its time.
  EXPECT_TRUE(WaitFor([&] { return kill(reader, 0) != 0; }, 30000));
  ASSERT_TRUE(WaitFor([&] { return window.LoadingText()->text() != Tr("Loading"); }, 30000));
  EXPECT_FALSE(window.PreViewImage()->pixmap().isNull());
  EXPECT_TRUE(WaitFor([] { return PictureDecodeReservation::HeldBytes() == 0; }, 30000));
}

TEST(PreviewWindows, DocumentWindowShowsText) {
  TestApplication();
  const PreviewBytes readme = ReadFixture("README.md");
  const std::string text(readme.begin(), readme.end());
  ASSERT_FALSE(text.empty());

  FakeSource fake;
  fake.text = text;
  NSPreViewDocument window;
  window.ShowFilePreview(FoundFile("README.md", text.size()), fake.Make());
  ASSERT_TRUE(WaitFor([&] { return window.LoadingText()->isHidden(); }));
  EXPECT_NE(window.LoadingText()->text(), Tr("Loading"));
  EXPECT_EQ(window.DocumentText()->toPlainText(), QString::fromStdString(text));
  EXPECT_EQ(fake.requests, 1);
  Screenshot(window, "preview-document");

  // A text the thumbnail pane already holds opens without asking the service.
  FakeSource unused;
  NSFileDataPtr stored = FoundFile("notes.txt", 4);
  stored->setPreviewText("kept");
  NSPreViewDocument second;
  second.ShowFilePreview(stored, unused.Make());
  EXPECT_EQ(second.DocumentText()->toPlainText(), "kept");
  EXPECT_EQ(unused.requests, 0);

  FakeSource empty;
  empty.text = "";
  NSPreViewDocument third;
  third.ShowFilePreview(FoundFile("empty.txt", 0), empty.Make());
  ASSERT_TRUE(WaitFor([&] { return third.LoadingText()->text() == Tr("FileIsNoExists"); }));
  EXPECT_TRUE(third.DocumentText()->toPlainText().isEmpty());
}

TEST(PreviewWindows, GeneralViewerPicksWhatItCanRender) {
  TestApplication();
  const struct {
    const char* name;
    const char* fixture;
    int view;  // 0 picture, 1 text, 2 hex
  } cases[] = {
      {"photo.heif", "carving/sample.bmp", 0}, {"build.ninja", "README.md", 1}, {"budget.xls", "carving/excel.xls", 2}};
  for (const auto& c : cases) {
    FakeSource fake;
    fake.contents = ReadFixture(c.fixture);
    NSPreViewWindow window;
    window.PreviewFile(FoundFile(c.name, fake.contents->size()), fake.Make(c.name));
    ASSERT_TRUE(WaitFor([&] { return window.ShownView() != nullptr; })) << c.name;
    QWidget* expected[] = {window.Picture(), window.Text(), window.HexView()};
    EXPECT_EQ(window.ShownView(), expected[c.view]) << c.name;
    EXPECT_NE(window.LoadingText()->text(), Tr("Loading")) << c.name;
    EXPECT_TRUE(window.FileFacts()->text().contains(QString::fromUtf8(c.name))) << c.name;
    if (c.view == 2) {
      // An OLE compound file starts with D0 CF 11 E0.
      ASSERT_GT(window.HexView()->rowCount(), 0);
      EXPECT_EQ(window.HexView()->item(0, 0)->text(), "00000000");
      EXPECT_TRUE(window.HexView()->item(0, 1)->text().startsWith("D0 CF 11 E0  A1 B1 1A E1"));
      Screenshot(window, "preview-other");
    }
    // The copy shown is a hidden file of its own folder below the cache root.
    ASSERT_TRUE(window.CachedCopy());
    EXPECT_EQ(std::filesystem::path(window.CachedCopy()->Path()).filename().string(), std::string(".") + c.name);
  }

  // A failed copy and an empty file.
  FakeSource failing;
  failing.recoverError = "denied";
  NSPreViewWindow window;
  window.PreviewFile(FoundFile("disk.img", 1), failing.Make());
  ASSERT_TRUE(WaitFor([&] { return window.LoadingText()->text() == Tr("FileIsNoExists"); }));
  EXPECT_EQ(window.ShownView(), nullptr);
  FakeSource empty;
  empty.contents = PreviewBytes();
  window.PreviewFile(FoundFile("zero.bin", 0), empty.Make());
  ASSERT_TRUE(WaitFor([&] { return window.ShownView() != nullptr; }));
  EXPECT_EQ(window.ShownView(), window.HexView());
  EXPECT_EQ(window.HexView()->rowCount(), 0);
}

TEST(PreviewWindows, GeneralViewerReadsOnlyTheStartOfALargeCopy) {
  TestApplication();
  const struct {
    char fill;
    QWidget* (*view)(NSPreViewWindow&);
  } cases[] = {{'a', [](NSPreViewWindow& w) -> QWidget* { return w.Text(); }},
               {'\x01', [](NSPreViewWindow& w) -> QWidget* { return w.HexView(); }}};
  for (const auto& c : cases) {
    FakeSource fake;
    fake.contents = PreviewBytes(3 * NSPreViewWindow::kTextBytes, static_cast<uint8_t>(c.fill));
    // A UTF-8 sequence cut at the end of what is read still counts as text.
    if (c.fill == 'a') (*fake.contents)[NSPreViewWindow::kTextBytes - 1] = 0xC3;
    NSPreViewWindow window;
    window.PreviewFile(FoundFile("big.dat", fake.contents->size()), fake.Make("big.dat"));
    ASSERT_TRUE(WaitFor([&] { return window.ShownView() != nullptr; }));
    EXPECT_EQ(window.ShownView(), c.view(window));
    if (c.fill == 'a')
      EXPECT_EQ(window.Text()->toPlainText().size(), NSPreViewWindow::kTextBytes - 1);
    else
      EXPECT_EQ(window.HexView()->rowCount(), NSPreViewWindow::kHexBytes / 16);
  }
}

TEST(PreviewCache, EveryCopyHasAFolderOfItsOwn) {
  TemporaryFolder cache;
  const std::string root = cache.file("Preview");
  const struct {
    const char* found;
    const char* copyName;  // nullptr: no copy
  } cases[] = {{"photo.raw", ".photo.raw"}, {"../../etc/passwd", "..._.._etc_passwd"}, {"..", nullptr}, {"", nullptr}};
  for (const auto& c : cases) {
    std::shared_ptr<PreviewCacheCopy> copy = PreviewCacheCopy::Make(root, c.found);
    if (!c.copyName) {
      EXPECT_EQ(copy, nullptr) << c.found;
      continue;
    }
    ASSERT_TRUE(copy) << c.found;
    EXPECT_EQ(std::filesystem::path(copy->Path()).parent_path().string(), copy->Folder());
    EXPECT_EQ(std::filesystem::path(copy->Folder()).parent_path().string(), root);
    EXPECT_EQ(std::filesystem::path(copy->Path()).filename().string(), c.copyName);
  }

  // Two previews of files of the same name: letting go of one leaves the other's copy in place.
  std::shared_ptr<PreviewCacheCopy> first = PreviewCacheCopy::Make(root, "same.bin");
  std::shared_ptr<PreviewCacheCopy> second = PreviewCacheCopy::Make(root, "same.bin");
  ASSERT_TRUE(first && second);
  EXPECT_NE(first->Path(), second->Path());
  std::ofstream(first->Path()) << "one";
  std::ofstream(second->Path()) << "two";
  const std::string firstFolder = first->Folder();
  first.reset();
  EXPECT_FALSE(Exists(firstFolder));
  EXPECT_TRUE(Exists(second->Path()));

  EXPECT_EQ(PreviewCacheCopy::Make("/proc/nonexistent/cache", "a.bin"), nullptr);
}

// As root acting for a user, the folder the service writes a preview copy into is root's alone, on
// a path only root can change: the user can neither move it away nor put a link in its place, so
// the copy lands where the run made its folder. (In the user's own cache folder the user could.)
TEST(PreviewCache, AsRootTheCopysFolderCannotBeSwappedByTheUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "root acting for a user needs root";
  constexpr uid_t kUser = 4100011;
  TemporaryFolder home;
  ::chown(home.path().c_str(), kUser, kUser);
  ::chmod(home.path().c_str(), 0755);
  const int status = RunInChild([&] {
    // The user known with that home, in which root could make its copies.
    const std::string passwd = home.path() + ".passwd";
    {
      std::ifstream machine("/etc/passwd");
      std::ofstream(passwd) << machine.rdbuf() << "mirendale-user:x:" << kUser << ":" << kUser << "::" << home.path()
                            << ":/bin/sh\n";
    }
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount(passwd.c_str(), "/etc/passwd", nullptr, MS_BIND, nullptr) != 0 ||
        !MountFolderOfItsOwn("/var/cache/Mirendale", "mode=0700") ||
        !MountFolderOfItsOwn("/run/Mirendale", "mode=0700"))
      _exit(2);
    std::filesystem::remove(passwd);
    ::setenv("PKEXEC_UID", std::to_string(kUser).c_str(), 1);
    ::unsetenv("SUDO_UID");
    ::unsetenv("XDG_CACHE_HOME");
    for (const std::string& root : NSTools::shareInstance().PreviewCacheRoots()) {
      const std::shared_ptr<PreviewCacheCopy> copy = PreviewCacheCopy::Make(root, "photo.jpg");
      if (!copy) _exit(3);
      const std::string folder = copy->Folder();
      // The user tries to move the folder away and put a link to a folder of root's in its place.
      const pid_t user = ::fork();
      if (user == 0) {
        if (::setresgid(kUser, kUser, kUser) != 0 || ::setresuid(kUser, kUser, kUser) != 0) _exit(1);
        const bool moved = ::rename(folder.c_str(), (folder + ".away").c_str()) == 0;
        const bool linked = ::symlink("/root", folder.c_str()) == 0;
        _exit(moved || linked ? 1 : 0);
      }
      int userStatus = 0;
      ::waitpid(user, &userStatus, 0);
      if (!WIFEXITED(userStatus) || WEXITSTATUS(userStatus) != 0) _exit(4);
      std::ofstream(copy->Path()) << "found";
      struct stat info {};
      if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != 0 ||
          FileContents(copy->Path()) != "found")
        _exit(5);
    }
    _exit(0);
  });
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_TRUE(std::filesystem::is_empty(home.path())) << "root made its copies in the user's folder";
}

TEST(OffDeviceFolders, FirstFolderOffTheScannedDevice) {
  const std::vector<std::string> roots = {"/home/u/.cache/Mirendale/.Preview", "/run/user/1000/Mirendale/.Preview"};
  const struct {
    bool cacheOff;
    bool runtimeOff;
    std::optional<std::string> chosen;
  } cases[] = {{true, true, roots[0]}, {false, true, roots[1]}, {false, false, std::nullopt}};
  for (const auto& c : cases) {
    EXPECT_EQ(ChooseOffDeviceFolder(
                  roots, [&](const std::string& root) { return root == roots[0] ? c.cacheOff : c.runtimeOff; }),
              c.chosen);
  }
}

TEST(PreviewWindows, RecoverWritesTheFileIntoTheChosenFolder) {
  TestApplication();
  TemporaryFolder folder;
  const struct {
    const char* foundName;
    const char* savedName;
    const char* chosenEnd;  // what the chosen folder's path ends with: joined with one "/" either way
  } cases[] = {{"sample.png", "sample.png", ""},
               {"../../escape.png", ".._.._escape.png", ""},
               {"sample.png", "sample.png", "/"}};
  for (const auto& c : cases) {
    FakeSource fake;
    fake.image = ReadFixture("carving/sample.png");
    fake.contents = fake.image;
    NSPreViewImage window;
    window.ShowFilePreview(FoundFile(c.foundName, fake.image->size()), fake.Make());
    QString message;
    window.handlerChooseFolder = [&](QWidget*) { return QString::fromStdString(folder.path() + c.chosenEnd); };
    window.handlerShowMessage = [&](const QString& text) { message = text; };
    window.SaveBt()->click();
    ASSERT_TRUE(WaitFor([&] { return !message.isEmpty(); })) << c.foundName;
    const std::string target = folder.path() + "/" + c.savedName;
    ASSERT_EQ(fake.recovered, std::vector<std::string>{target});
    EXPECT_EQ(Shown(message), TrFormat("SavePathTitle", {target}));
    std::ifstream in(target, std::ios::binary);
    EXPECT_EQ(PreviewBytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), *fake.contents);
  }
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 2);
}

// The recover button of a preview refuses a folder on the scanned volume with the message of the
// recovery of the selected files, offers to choose again, and writes nothing there; a folder
// elsewhere gets the file, written by the real service byte for byte.
TEST(PreviewWindows, RecoverRefusesAFolderOnTheScannedVolume) {
  TestApplication();
  const PreviewBytes picture = ReadFixture("carving/sample.png");
  FoundOnScannedVolume found(picture, "sample.png", "png");
  TemporaryFolder elsewhere;
  std::filesystem::create_directories(found.mount.file("restore"));
  NSPreViewImage window;
  window.ShowFilePreview(found.file, ServicePreviewSource(found.file, found.disk));
  const struct {
    std::string folder;
    QString refusal;  // empty: none
    QString message;  // empty: none
  } cases[] = {{found.mount.file("restore"), Tr("RecoverToScannedDisk"), QString()},
               {found.mount.path(), Tr("RecoverToScannedDisk"), QString()},
               {elsewhere.path(), QString(), TrFormat("SavePathTitle", {elsewhere.file("sample.png")})}};
  for (const auto& c : cases) {
    QString message, refusal;
    int chosen = 0;
    // The first choice is the case's folder; choosing again is cancelled.
    window.handlerChooseFolder = [&](QWidget*) -> std::optional<QString> {
      return chosen++ == 0 ? std::optional(QString::fromStdString(c.folder)) : std::nullopt;
    };
    window.handlerShowMessage = [&](const QString& text) { message = text; };
    window.handlerAsk = [&](const QString& text, const QStringList& buttons) {
      // No volume is listed in the test: the question about an unknown volume is answered "go on".
      if (buttons.size() > 1) return kAlertFirstButtonReturn + 1;
      refusal = text;
      EXPECT_EQ(buttons, QStringList{Tr("ReSelectBt")}) << c.folder;
      return kAlertFirstButtonReturn;
    };
    window.SaveBt()->click();
    ASSERT_TRUE(WaitFor([&] { return !message.isEmpty() || chosen == 2; }, 20000)) << c.folder;
    EXPECT_EQ(refusal, c.refusal) << c.folder;
    EXPECT_EQ(Shown(message), c.message) << c.folder;
  }
  EXPECT_EQ(found.OnTheVolume(), std::vector<std::string>{found.mount.file("restore")});
  std::ifstream in(elsewhere.file("sample.png"), std::ios::binary);
  EXPECT_EQ(PreviewBytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), picture);
}

// The recover button checks the chosen folder as the recovery of the selected files does, before
// the service is asked for anything, and says so in the same words with the same buttons: a
// read-only folder is refused with "Choose again", which opens the chooser again however the notice
// is closed; a volume with less room than the file is a question, and not going on writes nothing.
TEST(PreviewWindows, RecoverChecksRoomAndWritingAsTheSelectedFilesRecoveryDoes) {
  TestApplication();
  const PreviewBytes bytes(65536, 0x41);
  FoundOnScannedVolume found(bytes, "big.txt", "txt");
  ScopedTmpfs readOnly(1 << 20), small(4096);
  if (!readOnly.Mounted() || !small.Mounted() || !readOnly.RemountReadOnly()) GTEST_SKIP() << "cannot mount a tmpfs";
  diskarbitration::DADescription description;
  description[diskarbitration::kDAMediaBSDName] = std::string("small-tmpfs");
  description[diskarbitration::kDAVolumeKind] = std::string("tmpfs");
  description[diskarbitration::kDAVolumePath] = small.Path();
  NSDiskManager::shareInstance().AddDiskModel(NSDiskModel::Create(description));
  NSPreViewDocument window;
  window.ShowFilePreview(found.file, ServicePreviewSource(found.file, found.disk));
  const struct {
    std::string folder;
    QString question;
    QStringList buttons;
    int choices;  // times the chooser opens when the notice is closed without a button
  } cases[] = {
      {readOnly.Path(), Tr("RecoverTargetReadOnly"), {Tr("ReSelectBt")}, 2},
      {small.Path(), Tr("恢复的磁盘空间不足，请选择足够空间进行恢复"), {Tr("ReSelectBt"), Tr("ContinueBt")}, 1}};
  for (const auto& c : cases) {
    QString message, question;
    QStringList buttons;
    int chosen = 0;
    window.handlerChooseFolder = [&](QWidget*) -> std::optional<QString> {
      return chosen++ == 0 ? std::optional(QString::fromStdString(c.folder)) : std::nullopt;
    };
    window.handlerShowMessage = [&](const QString& text) { message = text; };
    window.handlerAsk = [&](const QString& text, const QStringList& offered) {
      question = text;
      buttons = offered;
      return kAlertNoButtonReturn;
    };
    window.SaveBt()->click();
    WaitFor([&] { return chosen == c.choices && !question.isEmpty(); }, 2000);
    QApplication::processEvents();
    EXPECT_EQ(message, QString()) << c.folder;
    EXPECT_EQ(question, c.question) << c.folder;
    EXPECT_EQ(buttons, c.buttons) << c.folder;
    EXPECT_EQ(chosen, c.choices) << c.folder;
    EXPECT_TRUE(std::filesystem::is_empty(c.folder)) << c.folder;
  }
  NSDiskManager::shareInstance().RemoveDiskModel("small-tmpfs");
}

// A failed recovery says why, with the reasons of the recovery of the selected files.
TEST(PreviewWindows, RecoverFailuresAndCancel) {
  TestApplication();
  const QString failed = Tr("文件恢复失败") + "\n";
  const struct {
    std::optional<QString> chosen;
    std::optional<std::string> serviceError;
    const char* foundName;
    QString message;  // empty: no message
    size_t sent;
  } cases[] = {
      {std::nullopt, std::nullopt, "a.png", QString(), 0},
      {QString(), std::nullopt, "a.png", Tr("恢复失败，获取保存路径失败"), 0},
      {QStringLiteral("/nonexistent"), std::string("denied"), "a.png", failed + Tr("RecoverWhyOther"), 1},
      {QStringLiteral("/tmp"), std::string(kRecoveryTargetFull), "a.png", failed + Tr("RecoverWhyTargetFull"), 1},
      {QStringLiteral("/tmp"), std::string(kRecoveryReadFailed), "a.png", failed + Tr("RecoverWhySourceUnreadable"), 1},
      {QStringLiteral("/tmp"), std::string(NSFileRecoveryManager::kAccessFailure), "a.png",
       failed + Tr("RecoverWhyServiceLost"), 1},
      {QStringLiteral("/tmp"), std::nullopt, "..", failed + Tr("RecoverWhyOther"), 0}};
  for (const auto& c : cases) {
    FakeSource fake;
    fake.recoverError = c.serviceError;
    NSPreViewDocument window;
    window.ShowFilePreview(FoundFile(c.foundName, 1), fake.Make());
    QString message;
    window.handlerChooseFolder = [&](QWidget*) { return c.chosen; };
    window.handlerShowMessage = [&](const QString& text) { message = text; };
    window.SaveFile();
    if (!c.message.isEmpty()) {
      ASSERT_TRUE(WaitFor([&] { return !message.isEmpty(); })) << c.foundName;
      EXPECT_EQ(message, c.message) << c.message.toStdString();
    } else {
      QApplication::processEvents();
      EXPECT_TRUE(message.isEmpty());
    }
    EXPECT_EQ(fake.recovered.size(), c.sent);
  }
}

TEST(PreviewWindows, OnePreviewOpenAtATime) {
  TestApplication();
  FakeSource fake;
  fake.image = ReadFixture("carving/sample.png");
  fake.contents = fake.image;
  NSPreviewWindows windows;
  windows.handlerSource = [&](const NSFileDataPtr&, const NSDiskModelPtr&) { return fake.Make(); };
  windows.PreviewEvent(FoundFile("one.PNG", 1), nullptr);
  QPointer<NSPreViewObject> first = windows.OpenPreview();
  ASSERT_TRUE(first);
  EXPECT_NE(qobject_cast<NSPreViewImage*>(first.data()), nullptr);
  windows.PreviewEvent(FoundFile("two.bin", 1), nullptr);
  EXPECT_NE(qobject_cast<NSPreViewWindow*>(windows.OpenPreview()), nullptr);
  ASSERT_TRUE(WaitFor([&] { return first.isNull(); }));
  QPointer<NSPreViewObject> second = windows.OpenPreview();
  windows.ClosePreView();
  EXPECT_EQ(windows.OpenPreview(), nullptr);
  EXPECT_TRUE(WaitFor([&] { return second.isNull(); }));
}

TEST(PreviewWindows, ClosingOnePreviewKeepsTheCopyAnotherShows) {
  TestApplication();
  FakeSource fake;
  fake.contents = ReadFixture("carving/excel.xls");
  auto* first = new NSPreViewWindow();
  auto* second = new NSPreViewWindow();
  first->setAttribute(Qt::WA_DeleteOnClose);
  first->PreviewFile(FoundFile("budget.xls", fake.contents->size()), fake.Make("budget.xls"));
  second->PreviewFile(FoundFile("budget.xls", fake.contents->size()), fake.Make("budget.xls"));
  ASSERT_TRUE(WaitFor([&] { return first->CachedCopy() && second->CachedCopy(); }));
  const std::string firstFolder = first->CachedCopy()->Folder();
  const std::string secondCopy = second->CachedCopy()->Path();
  // The window's own close button.
  first->close();
  EXPECT_FALSE(Exists(firstFolder));
  EXPECT_TRUE(Exists(secondCopy));
  delete second;
  EXPECT_FALSE(Exists(secondCopy));
}

// Escape closes a preview, from whichever part of it has the keyboard, and the window lets go of
// its copy as its close button does.
TEST(PreviewWindows, EscapeClosesThePreview) {
  TestApplication();
  FakeSource fake;
  fake.contents = ReadFixture("README.md");
  NSPreViewWindow window;
  window.show();
  window.PreviewFile(FoundFile("notes.txt", fake.contents->size()), fake.Make("notes.txt"));
  ASSERT_TRUE(WaitFor([&] { return window.CachedCopy() && window.ShownView() == window.Text(); }));
  const std::string folder = window.CachedCopy()->Folder();
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(window.Text(), &escape);
  EXPECT_FALSE(window.isVisible());
  EXPECT_FALSE(Exists(folder));
}

TEST(PreviewWindows, KindWithoutWindowOpensTheGeneralViewer) {
  TestApplication();
  FakeSource fake;
  NSPreviewWindows windows;
  windows.handlerSource = [&](const NSFileDataPtr&, const NSDiskModelPtr&) { return fake.Make(); };
  windows.makers.erase(PreviewWindowKind::PlaySound);
  windows.PreviewEvent(FoundFile("song.mp3", 1), nullptr);
  EXPECT_NE(qobject_cast<NSPreViewWindow*>(windows.OpenPreview()), nullptr);
  windows.makers[PreviewWindowKind::PlaySound] = [] { return new NSPreViewDocument(); };
  windows.PreviewEvent(FoundFile("song.mp3", 1), nullptr);
  EXPECT_NE(qobject_cast<NSPreViewDocument*>(windows.OpenPreview()), nullptr);
}
