// Found names and texts with markup in every window that shows them: each label, tool tip, alert
// and text view shows them as their characters, and no image plugin is loaded for them. A name
// with a direction control shows the control as a mark, so that nothing of it is turned around.
// Its own program, so that nothing else it runs maps Qt's GIF plugin.

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextDocumentFragment>
#include <QTextLayout>
#include <QTextEdit>
#include <QTimer>
#include <QToolTip>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>

#include "DiskFixtures.h"
#include "LocalizedText.h"
#include "NSAlert.h"
#include "NSDiskChooseWindow.h"
#include "NSDiskItemView.h"
#include "NSFileListModel.h"
#include "NSFileListPreView.h"
#include "NSFileThumbPreViewCell.h"
#include "NSPreViewDocument.h"
#include "NSPreViewFileListManager.h"
#include "NSPreViewWindow.h"
#include "NSRecvoeryFileWindow.h"
#include "NSResultTreePane.h"
#include "NSResultTrees.h"
#include "NSSmallWindow.h"
#include "PlainText.h"
#include "PreviewTestSupport.h"
#include "RecoveryFailure.h"

namespace {

// A name NTFS holds as Linux writes it: laid out as rich text it is a 300 x 120 GIF.
const std::string kPictureName = "<img src=data:;base64,R0lGODlhLAF4AIAAAP8AAAAAACwAAAAALAF4AAACAkQBADs=>";
// Words of its own over the window's (no "/": a found name never holds one).
const std::string kBoldName = "<b>x";
// Laid out as it is, a program that reads "invoiceexe.txt": the override turns what follows it.
const std::string kOverrideName = "invoice\u202Etxt.exe";

// Unicode's bidirectional controls, as the direction Qt gives each (the marks are strong
// characters of no width: told by code).
bool DirectionControl(QChar c) {
  switch (c.direction()) {
    case QChar::DirLRE:
    case QChar::DirLRO:
    case QChar::DirRLE:
    case QChar::DirRLO:
    case QChar::DirPDF:
    case QChar::DirLRI:
    case QChar::DirRLI:
    case QChar::DirFSI:
    case QChar::DirPDI: return true;
    default: return c == QChar(0x200E) || c == QChar(0x200F) || c == QChar(0x061C);
  }
}

bool GifPluginMapped() {
  std::ifstream maps("/proc/self/maps");
  const std::string text((std::istreambuf_iterator<char>(maps)), std::istreambuf_iterator<char>());
  return text.find("imageformats/libqgif.so") != std::string::npos;
}

// Whether Qt lays the text out as rich text in that format: then markup in it shows its characters
// only escaped.
bool TakenAsRich(const QString& text, Qt::TextFormat format) {
  return format == Qt::RichText || (format == Qt::AutoText && Qt::mightBeRichText(text));
}

// Looks at every text a window shows. A text holding the name's markup as markup fails, and one
// showing any of it beside a direction control; one that shows the name's characters counts, each
// of its direction controls as a mark of its own.
class ShownTexts {
 public:
  ShownTexts(const std::string& name, bool contents)
      : m_Contents(contents),
        m_Name(QString::fromStdString(name)),
        m_Start(m_Name.left(3)),
        m_Markup(m_Name.startsWith(u'<') ? m_Start : QString()),
        m_Whole(WholeName(m_Name)) {}

  void Walk(QWidget* root) {
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (QWidget* widget : widgets) {
      const QString where = widget->metaObject()->className() + QStringLiteral(" ") + widget->objectName();
      if (widget->isWindow()) Count(widget->windowTitle(), where + QStringLiteral(" title"));  // drawn plain
      if (auto* label = qobject_cast<QLabel*>(widget)) Look(label->text(), label->textFormat(), where);
      // A found text's own direction controls are its writer's, shown as written.
      if (auto* edit = qobject_cast<QPlainTextEdit*>(widget)) Count(edit->toPlainText(), where, true);
      if (auto* edit = qobject_cast<QTextEdit*>(widget)) Count(edit->toPlainText(), where, true);
      if (auto* button = qobject_cast<QAbstractButton*>(widget)) Count(button->text(), where);  // drawn plain
      LookAtTip(widget->toolTip(), widget, where + QStringLiteral(" tool tip"));
      // A header shows its model's header data, not its items.
      auto* view = qobject_cast<QAbstractItemView*>(widget);
      if (view && !qobject_cast<QHeaderView*>(view)) WalkItems(view, where);
    }
  }
  // Places that showed the name whole, as its characters.
  int shown() const { return m_Shown; }

 private:
  void WalkItems(QAbstractItemView* view, const QString& where) {
    const QAbstractItemModel* model = view->model();
    if (!model) return;
    for (int row = 0; row < std::min(model->rowCount(), 16); ++row)
      for (int column = 0; column < model->columnCount(); ++column) {
        const QModelIndex index = model->index(row, column);
        Count(index.data(Qt::DisplayRole).toString(), where + QStringLiteral(" item"));  // no markup drawn
        LookAtTip(index.data(Qt::ToolTipRole).toString(), view, where + QStringLiteral(" item tool tip"));
      }
  }
  void LookAtTip(const QString& tip, QWidget* widget, const QString& where) {
    if (tip.isEmpty()) return;
    // A tool tip always guesses; shown, an image in it is loaded.
    Look(tip, Qt::AutoText, where);
    QToolTip::showText(widget->mapToGlobal(QPoint(1, 1)), tip, widget);
    QApplication::processEvents();
    QToolTip::hideText();
  }
  void Look(const QString& text, Qt::TextFormat format, const QString& where) {
    if (!TakenAsRich(text, format)) {
      Count(text, where);
      return;
    }
    const bool laysOut = !m_Markup.isEmpty() && text.contains(m_Markup);
    EXPECT_FALSE(laysOut) << "lays out markup: " << where.toStdString() << ": " << text.toStdString();
    if (!laysOut) Count(QTextDocumentFragment::fromHtml(text).toPlainText(), where);
  }
  void Count(const QString& shown, const QString& where, bool contents = false) {
    // The interface runs left to right here: no text of the window needs a control of its own.
    const bool showsSome = shown.contains(m_Start);
    EXPECT_FALSE(!m_Contents && !contents && showsSome && std::any_of(shown.begin(), shown.end(), DirectionControl))
        << "a direction control reorders the name: " << where.toStdString() << ": " << shown.toStdString();
    if (showsSome && m_Whole.match(shown).hasMatch()) ++m_Shown;
  }
  // The name's runs between its direction controls in their order, each control shown as
  // something visible.
  static QRegularExpression WholeName(const QString& name) {
    QString pattern;
    QString run;
    for (const QChar c : name) {
      if (!DirectionControl(c)) {
        run += c;
        continue;
      }
      pattern += QRegularExpression::escape(run) + QStringLiteral("[^\\s]+");
      run.clear();
    }
    return QRegularExpression(pattern + QRegularExpression::escape(run));
  }

  bool m_Contents;
  QString m_Name;
  QString m_Start;  // what a text that shows any of the name holds
  QString m_Markup;
  QRegularExpression m_Whole;
  int m_Shown = 0;
};

// Runs `look` on the modal window that `open` brings up (on a later turn of the loop), then
// closes it.
void LookAtModal(const std::function<void()>& open, const std::function<void(QWidget*)>& look) {
  bool looked = false;
  auto* poll = new QTimer();
  QObject::connect(poll, &QTimer::timeout, poll, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible()) return;
    poll->stop();
    QApplication::processEvents();
    look(modal);
    looked = true;
    modal->close();
  });
  poll->start(10);
  open();
  EXPECT_TRUE(WaitFor([&] { return looked; }));
  delete poll;
}

NSFileDataPtr NamedFile(const std::string& name) {
  auto record = std::make_shared<NSDeletedFileModel>();
  record->FileSize = 5;
  record->FileName = name;
  record->Path = "/" + name;
  record->WriteTime = "2024-01-02 03:04:05";
  return NSFileData::CreateDelete(record);
}

NSDiskModelPtr NamedDisk(const std::string& name) {
  const diskarbitration::DiskAppearance disk = MakeDisk("sdb1", "msdos", name, "", 8000000000);
  return NSDiskModel::Create(disk.description, QString::fromStdString(disk.wholeBSDName),
                             std::make_shared<FakeReadProbe>(true, false));
}

void Settle(QWidget& window) {
  window.show();
  QApplication::processEvents();
}

// Each window shown with the name, handed to `look` while it shows it.
using Look = std::function<void(QWidget*)>;
struct WindowCase {
  const char* window;
  std::function<void(const std::string& name, const Look& look)> show;
  // The window shows the name as a found text's contents, as written.
  bool contents = false;
};

const WindowCase kWindows[] = {
    {"preview window's facts",
     [](const std::string& name, const Look& look) {
       FakeSource fake;
       fake.contents = PreviewBytes(name.begin(), name.end());
       NSPreViewWindow window;
       window.ShowFilePreview(FoundFile(name, name.size()), fake.Make());
       ASSERT_TRUE(WaitFor([&] { return window.LoadingText()->text() != Tr("Loading"); }));
       look(&window);
     }},
    {"preview's failed save",
     [](const std::string& name, const Look& look) {
       FakeSource fake;
       fake.recoverError = kRecoveryNameRefused;
       TemporaryFolder target;
       NSPreViewDocument window;
       window.handlerChooseFolder = [&](QWidget*) {
         return std::optional<QString>(QString::fromStdString(target.path()));
       };
       window.ShowFilePreview(FoundFile(name, name.size()), fake.Make());
       LookAtModal([&] { window.SaveBt()->click(); }, look);
     }},
    {"document preview",
     [](const std::string& name, const Look& look) {
       FakeSource fake;
       fake.text = name;
       NSPreViewDocument window;
       window.ShowFilePreview(FoundFile(name + ".txt", name.size()), fake.Make());
       ASSERT_TRUE(WaitFor([&] { return !window.DocumentText()->toPlainText().isEmpty(); }));
       look(&window);
     }},
    {"tile's name",
     [](const std::string& name, const Look& look) {
       NSFileThumbPreViewCell tile(nullptr);
       tile.setFileData(NamedFile(name), false);
       Settle(tile);
       look(&tile);
     }},
    {"tile's text",
     [](const std::string& name, const Look& look) {
       NSFileThumbPreViewCell tile(nullptr);
       const NSFileDataPtr file = NamedFile("notes.txt");
       file->setPreviewText(name);
       tile.setFileData(file, false);
       Settle(tile);
       ASSERT_TRUE(tile.isShowingText());
       look(&tile);
     },
     true},
    {"file list",
     [](const std::string& name, const Look& look) {
       std::shared_ptr<NSPreViewFileListManager> manager = NSPreViewFileListManager::Create();
       manager->SetPreViewFileList({NamedFile(name)});
       NSFileListPreView list(manager);
       list.resize(900, 300);
       list.RefreshData();
       Settle(list);
       look(&list);
     }},
    {"recovery's end",
     [](const std::string& name, const Look& look) {
       QWidget window;
       QMessageBox* alert =
           MakeAlert({QString(),
                      NSRecvoeryFileWindow::EndText(0, 1, 1, "/srv/out", kRecoveryNameRefused, false, name),
                      {Tr("关闭")},
                      QMessageBox::Information},
                     &window);
       Settle(*alert);
       look(alert);
       delete alert;
     }},
    {"disk chooser",
     [](const std::string& name, const Look& look) {
       NSDiskChooseWindow& chooser = NSDiskChooseWindow::shareInstance();
       chooser.Choose({NamedDisk(name)}, nullptr, [](NSDiskModelPtr) {});
       QApplication::processEvents();
       look(chooser.window());
       chooser.window()->close();
     }},
    {"path tree",
     [](const std::string& name, const Look& look) {
       std::shared_ptr<NSPreViewFileListManager> manager = NSPreViewFileListManager::Create();
       NSResultTrees trees;
       trees.File(NamedFile(name), "/");
       NSResultTreePane pane(manager);
       pane.setListMode(NSResultTreePane::ByPath);
       pane.setTreeData(trees.TypeList(), trees.PathList(), trees.TimeList());
       Settle(pane);
       look(&pane);
     }},
    {"disk tile",
     [](const std::string& name, const Look& look) {
       NSDiskItemView tile;
       tile.setDiskModel(NamedDisk(name));
       Settle(tile);
       look(&tile);
     }},
};

}  // namespace

TEST(FoundNamesPlain, EveryWindowShowsTheNameAsItsCharacters) {
  TestApplication();
  ASSERT_FALSE(GifPluginMapped()) << "the test itself loaded the GIF plugin";
  for (const WindowCase& window : kWindows) {
    for (const std::string& name : {kPictureName, kBoldName, kOverrideName}) {
      SCOPED_TRACE(std::string(window.window) + " with " + name);
      const bool mapped = GifPluginMapped();  // by an earlier failure
      int shown = 0;
      window.show(name, [&](QWidget* root) {
        ShownTexts texts(name, window.contents);
        texts.Walk(root);
        shown = texts.shown();
      });
      EXPECT_GT(shown, 0) << "the name is not shown whole anywhere";
      if (!mapped) {
        EXPECT_FALSE(GifPluginMapped()) << "an image plugin was loaded for a found name";
      }
    }
  }
}

TEST(FoundNamesPlain, EveryDirectionControlShowsAsAMarkOfItsOwnAndNothingElseChanges) {
  std::set<QString> marks;
  for (char32_t code = 1; code <= 0xFFFF; ++code) {
    const QChar c(static_cast<char16_t>(code));
    if (c.isSurrogate()) continue;
    SCOPED_TRACE(static_cast<int>(code));
    const QString found = QStringLiteral("a") + c + QStringLiteral("b");
    const QString shown = ShownName(found);
    // A name as its bytes, as the list has it, shows alike.
    ASSERT_EQ(ShownName(found.toStdString()), shown.toStdString());
    if (!DirectionControl(c)) {
      ASSERT_EQ(shown, found);
      continue;
    }
    EXPECT_TRUE(std::none_of(shown.begin(), shown.end(), DirectionControl)) << shown.toStdString();
    ASSERT_TRUE(shown.size() > 2 && shown.startsWith(u'a') && shown.endsWith(u'b')) << shown.toStdString();
    EXPECT_TRUE(marks.insert(shown.mid(1, shown.size() - 2)).second) << "two controls show alike";
  }
  EXPECT_EQ(marks.size(), 12u) << "Unicode has twelve";
}

// Whether each character of the line is drawn right of the one before it.
bool ReadsInOrder(const QString& line) {
  QTextLayout layout(line, QApplication::font());
  layout.beginLayout();
  const QTextLine laid = layout.createLine();
  layout.endLayout();
  for (int at = 0; at < line.size(); ++at) {
    if (laid.cursorToX(at) >= laid.cursorToX(at + 1)) return false;
  }
  return true;
}

TEST(FoundNamesPlain, AnOverriddenNameShowsItsExtensionLast) {
  TestApplication();
  const QString found = QString::fromStdString(kOverrideName);
  ASSERT_FALSE(ReadsInOrder(found)) << "laid out as found, the name should read turned around";
  std::shared_ptr<NSPreViewFileListManager> manager = NSPreViewFileListManager::Create();
  manager->SetPreViewFileList({NamedFile(kOverrideName)});
  NSFileListModel list(manager);
  const QString shown = list.index(0, NSFileListModel::FileName).data(Qt::DisplayRole).toString();
  EXPECT_TRUE(ReadsInOrder(shown)) << shown.toStdString();
  EXPECT_TRUE(shown.endsWith(QStringLiteral("txt.exe"))) << shown.toStdString();
  // Sorted and saved by the name as found.
  EXPECT_EQ(list.index(0, NSFileListModel::FileName).data(NSFileListModel::RawValueRole).toString(), found);
}
