// As root acting for a user, every file dialog of the application lists, follows and looks at the
// user's entries with the user's rights, and opens and reads none of them: shown over a home on a
// file system of the test's own that records who lists, opens and reads what, holding the user's
// own files, a link to another user's private record and a file whose reads never end, and with
// the other user's record typed into its name box, no dialog lists, opens or reads anything as
// root, and none waits on the held file.
#include <QAbstractProxyModel>
#include <QApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "../../platform/foundation/TemporaryFolder.h"
#include "ActingForUser.h"
#include "NSHomeWindowController.h"
#include "NSPreViewDocument.h"
#include "NSPreViewFileListManager.h"
#include "NSScanFileView.h"
#include "NSWindowControllerNewFeedback.h"
#include "QtTestLoop.h"
#include "RecordedOpensFs.h"
#include "RecoveryFolderDialog.h"
#include "ScanRecordFlows.h"
#include "SetupTestSupport.h"

namespace {

constexpr uid_t kUser = 4100051;   // whom root acts for
constexpr uid_t kOther = 4100052;  // another user of the machine

// A dialog of the application, shown modally; it ends when the dialog is closed.
struct ShownDialog {
  const char* name;
  std::function<void()> show;
};

// Lets a held read through as soon as one waits, and remembers that one did: a dialog that read the
// held file on the window's thread fails the test instead of holding it for ever.
class HeldReadGuard {
 public:
  explicit HeldReadGuard(RecordedOpensFs& fs)
      : m_Thread([this, &fs] {
          while (!m_Stop) {
            if (fs.HeldReads() > 0) {
              m_Held = true;
              fs.Release();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
          }
        }) {}
  ~HeldReadGuard() {
    m_Stop = true;
    m_Thread.join();
  }
  bool Held() const { return m_Held; }

 private:
  std::atomic<bool> m_Stop{false};
  std::atomic<bool> m_Held{false};
  std::thread m_Thread;
};

class DialogsAsTheUser : public testing::Test {
 protected:
  // Set before the file system's threads start and put back after they end: libfuse reads the
  // environment as it starts a thread, and a change of it meanwhile is a race.
  const ActingForUser m_Acting{kUser};

  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "acting for another user needs root";
    ASSERT_EQ(::chmod(m_Scratch.path().c_str(), 0755), 0);
    const std::string top = m_Scratch.file("home");
    using Entry = RecordedOpensFs::Entry;
    m_Fs = std::make_unique<RecordedOpensFs>(
        top, std::vector<Entry>{
                 {"/a", S_IFDIR | 0700, kUser, "", false},
                 {"/a/.profile", S_IFREG | 0644, kUser, "umask 022\n", false},
                 {"/a/record.dat", S_IFREG | 0600, kUser, "<?xml version=\"1.0\"?><record/>", false},
                 {"/a/held.dat", S_IFREG | 0644, kUser, std::string(4096, 'h'), true},
                 {"/a/link.dat", S_IFLNK | 0777, kUser, top + "/b/brec.dat", false},
                 {"/a/pictures", S_IFDIR | 0700, kUser, "", false},
                 {"/b", S_IFDIR | 0700, kOther, "", false},
                 {"/b/.bashrc", S_IFREG | 0644, kOther, "alias ll='ls -l'\n", false},
                 {"/b/brec.dat", S_IFREG | 0600, kOther, "<?xml version=\"1.0\"?><record/>", false},
             });
    if (!m_Fs->Mounted()) GTEST_SKIP() << "cannot mount a FUSE file system";
    m_Home = QString::fromStdString(top + "/a");
    m_OthersRecord = QString::fromStdString(top + "/b/brec.dat");
  }

  // Shows the user's home in the dialog now modal, waits until its lister has listed it, asks for
  // every entry's icon and type, types the other user's record, the link to it and the held file
  // into the name box key by key (so its completion looks too), and closes the dialog. False when
  // no file dialog was shown.
  bool LookAround() const {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr || dialog->proxyModel() == nullptr) return false;
    auto* files = qobject_cast<QFileSystemModel*>(dialog->proxyModel()->sourceModel());
    if (files == nullptr) return false;
    QSet<QString> loaded;
    QObject::connect(files, &QFileSystemModel::directoryLoaded, dialog,
                     [&loaded](const QString& folder) { loaded << folder; });
    dialog->setDirectory(m_Home);
    EXPECT_TRUE(SpinUntil([&] { return loaded.contains(m_Home); })) << m_Home.toStdString();
    QAbstractProxyModel* shown = dialog->proxyModel();
    const QModelIndex home = shown->mapFromSource(files->index(m_Home));
    for (int row = 0; row < shown->rowCount(home); ++row) {
      shown->index(row, 0, home).data(Qt::DecorationRole);
      shown->index(row, 2, home).data(Qt::DisplayRole);
    }
    if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
      for (const QString& typed : {m_OthersRecord, m_Home + "/link.dat", m_Home + "/held.dat"}) {
        name->clear();
        QTest::keyClicks(name, typed);
      }
    }
    // The completion of the typed names has listed the other user's folder (as the user: nothing)
    // before the dialog goes.
    EXPECT_TRUE(SpinUntil([&] { return loaded.contains(QFileInfo(m_OthersRecord).path()); }));
    dialog->reject();
    return true;
  }

  TemporaryFolder m_Scratch;
  std::unique_ptr<RecordedOpensFs> m_Fs;
  QString m_Home;
  QString m_OthersRecord;
};

TEST_F(DialogsAsTheUser, NoDialogListsOpensOrReadsAsRootNorWaitsOnAHeldFile) {
  ScriptedDisks disks = MakeScriptedDisks({MakeDisk("sdb1", "msdos", "STICK", "", 8000000000, "sdb")});
  NSHomeWindowController home(*disks.manager);
  const ShownDialog dialogs[] = {
      {"recovery folder chooser",
       [this] {
         RecoveryFolderDialog chooser(nullptr, QString(), m_Home);
         chooser.exec();
       }},
      {"record save panel",
       [] {
         NSScanFileView page(nullptr, NSPreViewFileListManager::Create());
         page.SaveScanData({});
       }},
      {"preview's Recover",
       [] {
         NSPreViewDocument preview;
         preview.SaveFile();
       }},
      {"import scan record", [&home] { home.RecordFlows().handlerChooseRecordFile(); }},
      {"feedback picture attach",
       [] {
         NSWindowControllerNewFeedback form("", "");
         form.choosePictures();
       }},
  };
  for (const ShownDialog& d : dialogs) {
    const size_t before = m_Fs->Accesses().size();
    const HeldReadGuard guard(*m_Fs);
    bool looked = false;
    QTimer::singleShot(0, [&] { looked = LookAround(); });
    d.show();
    EXPECT_TRUE(looked) << d.name;
    EXPECT_FALSE(guard.Held()) << d.name << " waited on the held file";
    const std::vector<RecordedOpensFs::Access> accesses = m_Fs->Accesses();
    bool listedAsTheUser = false;
    for (size_t i = before; i < accesses.size(); ++i) {
      const RecordedOpensFs::Access& access = accesses[i];
      EXPECT_NE(access.user, 0u) << d.name << ": " << access.what << " " << access.path << " as root";
      EXPECT_FALSE(access.what == "read" && access.path == "/a/held.dat") << d.name << " read the held file";
      listedAsTheUser |= access.what == "list" && access.path == "/a" && access.user == kUser;
    }
    // The record is the file system's own: the user's lister shows in it.
    EXPECT_TRUE(listedAsTheUser) << d.name;
  }
}

}  // namespace
