/*
 * Runs one scan of a disk, shows what it finds, and lets the user export the scan or recover the
 * checked files. Scans begin in StartScan, which resets the page; ScanDataManager() then builds a
 * client whose reports are posted to the main queue and dropped once another client has taken its
 * place. Choosing or checking a tree row, searching, filtering and sorting go through
 * RunShownListChange, which alters the shared file manager on a one-thread queue and then
 * refreshes the views. Recovery runs from RecoveryFile through an options sheet, a folder chooser
 * and CheckSaveTarget, which the export shares, to the recovery window.
 */
#include "NSScanFileView.h"

#include "Configuration.h"
#include "ConfigurationScanSettings.h"
#include "LocalizedText.h"
#include "MainQueue.h"
#include "NSDiskManager.h"
#include "NSAlert.h"
#include "NSButton.h"
#include "NSColorExternal.h"
#include "NSFileListPreView.h"
#include "NSFileThumbPreView.h"
#include "NSFilterWindow.h"
#include "NSPreviewWindows.h"
#include "NSIOScanFileRecordWindow.h"
#include "NSLanguage.h"
#include "NSRecvoeryFileWindow.h"
#include "NSProgressHUD.h"
#include "NSResultTreePane.h"
#include "NSScanAnimationView.h"
#include "NSViewColor.h"
#include "PlainText.h"
#include "RecoveryFolderDialog.h"
#include "UserFileDialog.h"
#include "RecoveryTargetPaths.h"
#include "NamedImage.h"
#include "ShellFont.h"
#include "StandardPaths.h"
#include "NSTools.h"
#include "LeftToRightRun.h"
#include "ProgressLineFit.h"
#include "ScanProgressTexts.h"
#include "ScanRecordFolder.h"
#include "ScanRecordWriter.h"
#include "UserFileRights.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QSplitter>
#include <QStackedWidget>
#include <QThreadPool>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <sys/stat.h>

#include <cstdio>

namespace {

// LayoutPass stacks the page from these: with the progress line shown the navigation bar starts at
// y = 33 and the split view at 73, with the line hidden at 0 and 40.
constexpr int kProgressHeight = 33;
constexpr int kNavHeight = 40;
constexpr int kPromptHeight = 25;
constexpr int kTreeWidth = 200;
// The divider stops this far from either edge of the split view.
constexpr int kMinimumPaneWidth = 100;
// Trees are redrawn at most this often while records pour in.
constexpr int kTreeRefreshMs = 500;


// Title, size and colours are missing on purpose: UpdateLanguage and BuildNavView set the first
// two, StyleSwitchButton the colours, since they change with the language and the chosen mode.
NSButton* SwitchButton(QWidget* parent) {
  auto* button = new NSButton(parent);
  button->setFont(SystemFontOfSize(12));
  button->setCornerRadius(4);
  button->setIconSize(QSize(16, 16));
  return button;
}

// The selected button of a switch is white with blue text, the others clear with grey text.
void StyleSwitchButton(NSButton* button, bool selected) {
  // A default-made QColor is invalid and stands for no background here, so the coloured bar behind
  // the buttons shows through.
  button->setBackgroundColor(selected ? QColor(Qt::white) : QColor());
  button->setTextColor(selected ? ColorHex("1f92ff") : QColor(Qt::gray));
}

NSButton* ImageButton(QWidget* parent, const char* image, int side) {
  NSButton* button = CreateImage(QRect(0, 0, side, side), NamedImage(QString::fromLatin1(image)), parent);
  button->setIconSize(QSize(side, side));
  return button;
}

// A sheet on the page's window; the answer (1000, 1001, ...) arrives on the next turn of the main
// queue after the sheet has closed.
void Sheet(QWidget* page, const QString& message, const QString& informative, const QStringList& buttons,
           std::function<void(int response)> done = {}) {
  BeginSheet(MakeAlert({message, informative, buttons, QMessageBox::Information}, page->window()),
             [done = std::move(done)](int response) {
               // The posted lambda holds its own copy of `done`, so it does not depend on the
               // alert's handler still existing when the queue reaches it. Plain notices pass no
               // handler, which the test allows for.
               if (done) PostToMainQueue([done, response] { done(response); });
             });
}

// The question sheets of this page list the action that goes on as their first button, so their
// handlers compare with this value and treat any other answer as a cancel.
constexpr int kFirst = kAlertFirstButtonReturn;

// A null key list is allowed and becomes an empty vector; otherwise the caller gets a copy it can
// hand to the scan.
std::vector<std::string> Groups(const NSFileTypeKeyList& keys) {
  return keys ? *keys : std::vector<std::string>{};
}

// A deep scan's end byte. 0 stands for the end of the disk and becomes the disk's size, so the
// scan records name the byte a resumed scan has to reach: a resume toward 0 finds nothing left.
int64_t EndByte(const NSDiskModel& disk, uint64_t endPoint) {
  // Any other value is taken as it is. With endPoint 0 a disk of 500,000,000 bytes gives
  // 500000000; a disk without a known size gives 0, and a negative size is raised to 0.
  if (endPoint != 0) return static_cast<int64_t>(endPoint);
  return std::max<int64_t>(0, disk.DAMediaSize().value_or(0));
}

// The chosen folder, made where missing with the rights of the user the run acts for; no thread
// may start meanwhile, since it would take them over.
bool MadeWithTheUsersRights(const std::string& folder, std::vector<std::string>& made) {
  // The user's rights hold as long as `writer` lives, so CheckFolder has to run before the return.
  // If they could not be taken on, the && stops there and no folder is made under other rights.
  // `made` receives the folders that had to be created.
  const foundation::WritingAs writer(foundation::DesktopFileUser());
  return writer.ok() && recovery_paths::CheckFolder(folder, &made);
}

// The export's save panel: a ".dat" file, in the desktop folder, named after the disk.
std::optional<QString> ChooseRecordPath(QWidget* page, const QString& proposedName) {
  const std::optional<foundation::FileUser> user = foundation::DesktopFileUser();
  UserFileDialog dialog(page->window(), user, QString::fromStdString(NSTools::shareInstance().DesktopPath()));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setNameFilters({QStringLiteral("*.dat"), QStringLiteral("*")});
  dialog.setDefaultSuffix(QStringLiteral("dat"));
  // The page asks about replacing a file itself, as the user the run acts for sees the folder (the
  // panel looks with root's eyes): the question never tells of a file the user cannot see, and a
  // file the user may not replace is not offered for replacing but refused by the target check. As
  // root acting for a user the panel also lists the folder as the user sees it.
  dialog.setOption(QFileDialog::DontConfirmOverwrite);
  ShowToTheUser(dialog, UserNewFolder::asTheUser);
  ShowLeftToRight(&dialog);
  dialog.selectFile(proposedName);
  // Asks until the path is settled. Cancelling gives no path; a name that is new, or that cannot
  // be replaced, is returned without a question; answering No, which is also the default button,
  // opens the same panel again with its folder still in place.
  for (;;) {
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    const QString chosen = dialog.selectedFiles().front();
    if (!ExistsForTheUser(chosen, user) || !FileReplaceable(chosen)) return chosen;
    const QString question = QFileDialog::tr("%1 already exists.\nDo you want to replace it?");
    if (WarnPlain(&dialog, dialog.windowTitle(), question.arg(QFileInfo(chosen).fileName()),
                  QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes)
      return chosen;
  }
}

}  // namespace

NSScanFileView::NSScanFileView(QWidget* parent, std::shared_ptr<NSPreViewFileListManager> manager)
    : QWidget(parent), m_Manager(std::move(manager)), m_PreviewWindows(std::make_unique<NSPreviewWindows>()) {
  m_PathDiskLookup = [](const QString& path) { return NSDiskManager::shareInstance().PathGetDiskModel(path); };
  // Changes of the shown list run one after another in the order the user made them: a search
  // for "a" must never end after, and so overwrite, the search for "al" typed after it.
  m_ShownListQueue = new QThreadPool(this);
  // With one thread the pool works as a serial queue: tasks of equal priority start in the order
  // they were added, and each ends before the next begins.
  m_ShownListQueue->setMaxThreadCount(1);
  // The order of these calls matters. BuildFilePreView ends by setting the list and view modes,
  // which style buttons made in BuildNavView. UpdateLanguage comes last in the constructor because
  // it sets the titles of widgets from all three and runs LayoutPass, which also places the
  // animation view.
  BuildProgressView();
  BuildNavView();
  BuildFilePreView();
  m_ScanAnimationView = new NSScanAnimationView(this);
  m_ScanAnimationView->hide();

  // Checks of whole nodes change the selection on the m_ShownListQueue thread, so the figures are
  // carried to the main queue before they touch the page. The QPointer is tested there, at the
  // moment of use, since the page may have been destroyed while the call was waiting.
  QPointer<NSScanFileView> self(this);
  m_Manager->setHandlerUpdateSelectInfo([self](uint64_t count, int64_t bytes) {
    PostToMainQueue([self, count, bytes] {
      if (self) self->ReportSelection(count, bytes);
    });
  });
  UpdateLanguage();
}

void NSScanFileView::PreviewEvent(const NSFileDataPtr& file) { m_PreviewWindows->PreviewEvent(file, m_ScanDiskModel); }

// The file manager is shared and may live on after the page, so its three handlers are emptied
// here; otherwise it would go on calling into views that are gone. The child widgets and the queue
// are still alive in this body, as Qt deletes them after it.
NSScanFileView::~NSScanFileView() {
  if (m_ScanDataManager) m_ScanDataManager->ClearData();
  m_Manager->setHandlerUpdateSelectInfo(nullptr);
  m_Manager->setHandlerFileListNewFile(nullptr);
  m_Manager->setHandlerThumbListNewFile(nullptr);
  // The filter window outlives the page: its handler must not reach it.
  if (NSFilterWindow* filter = NSFilterWindow::sharedIfCreated()) filter->handler = nullptr;
}

void NSScanFileView::BuildProgressView() {
  m_ProgressView = CreateColorView("ffffff", this);
  // The positions given here are placeholders: LayoutProgressLine measures the texts and places
  // both labels anew whenever the line changes.
  m_PrgressText = CreateLabel(QRect(20, (kProgressHeight - 18) / 2 - 3, 300, 18), m_ProgressView);
  m_PrgressText->setFont(SystemFontOfSize(14));
  m_PrgressText->setStyleSheet(QStringLiteral("color: %1;").arg(ColorHex("1f92ff").name()));
  m_ScanTimeText = CreateLabel(QRect(0, (kProgressHeight - 18) / 2 - 3, 350, 18), m_ProgressView);
  m_ScanTimeText->setFont(SystemFontOfSize(14));
  m_ScanTimeText->setAlignment(Qt::AlignCenter);
  // The grey line is made before the blue bar because later siblings lie on top. The bar covers y
  // 28 to 32 and the line y 32, so the finished part hides the line below it.
  m_ProgressBackground = CreateColorView("d0dee9", m_ProgressView);
  m_Progress = CreateColorView("1f92ff", m_ProgressView);
  m_StopScanBt = ImageButton(m_ProgressView, "StopScanBt", 26);
  m_PauseScanBt = ImageButton(m_ProgressView, "PauseScanBt", 26);
  // The lambda drops the signal's bool and calls StopScanBtEvent without a `stopped` callback; a
  // caller that has something to do after the stop passes one.
  connect(m_StopScanBt, &QAbstractButton::clicked, this, [this] { StopScanBtEvent(); });
  connect(m_PauseScanBt, &QAbstractButton::clicked, this, [this] { PauseScanBtEvent(); });
}

void NSScanFileView::BuildNavView() {
  m_NavView = CreateColorView("ffffff", this);
  auto* layout = new QHBoxLayout(m_NavView);
  layout->setContentsMargins(0, 5, 5, 5);
  m_ListType = CreateColorView("c9d5e2", m_NavView);
  m_ListType->setCornerRadius(4);
  auto* listLayout = new QHBoxLayout(m_ListType);
  listLayout->setContentsMargins(3, 2, 3, 2);
  listLayout->setSpacing(3);
  // The button index is the tree's ListMode: 0 type, 1 path, 2 time. setListMode and the title
  // keys in UpdateLanguage rely on the same order, so a change here has to be made in all of them.
  for (int mode = 0; mode < 3; ++mode) {
    m_ListButtons[mode] = SwitchButton(m_ListType);
    listLayout->addWidget(m_ListButtons[mode]);
    connect(m_ListButtons[mode], &QAbstractButton::clicked, this, [this, mode] { setListMode(mode); });
  }
  m_PreViewType = CreateColorView("c9d5e2", m_NavView);
  m_PreViewType->setCornerRadius(4);
  auto* paneLayout = new QHBoxLayout(m_PreViewType);
  paneLayout->setContentsMargins(3, 2, 3, 2);
  paneLayout->setSpacing(3);
  m_PreViewModeBt = SwitchButton(m_PreViewType);
  m_ListViewModeBt = SwitchButton(m_PreViewType);
  m_PreViewModeBt->setFixedSize(130, 25);
  m_ListViewModeBt->setFixedSize(130, 25);
  paneLayout->addWidget(m_PreViewModeBt);
  paneLayout->addWidget(m_ListViewModeBt);
  connect(m_PreViewModeBt, &QAbstractButton::clicked, this, [this] { setPreViewMode(0); });
  connect(m_ListViewModeBt, &QAbstractButton::clicked, this, [this] { setPreViewMode(1); });
  m_FilterBt = ImageButton(m_NavView, "FilterBt", 28);
  connect(m_FilterBt, &QAbstractButton::clicked, this, [this] { FilterBtEvent(); });
  m_SearchView = CreateColorView("eef4f8", m_NavView);
  m_SearchView->setCornerRadius(4);
  m_SearchView->setFixedSize(300, 30);
  auto* searchLayout = new QHBoxLayout(m_SearchView);
  searchLayout->setContentsMargins(5, 0, 5, 0);
  searchLayout->setSpacing(5);
  m_SearchBt = ImageButton(m_SearchView, "Search", 20);
  m_SearchInput = new QLineEdit(m_SearchView);
  m_SearchInput->setFrame(false);
  m_SearchInput->setStyleSheet(QStringLiteral("background: %1;").arg(ColorHex("eef4f8").name()));
  m_CloseSearchBt = ImageButton(m_SearchView, "CloseSearch", 20);
  // Shown by SearchEvent as long as the search text is not empty.
  m_CloseSearchBt->hide();
  searchLayout->addWidget(m_SearchBt);
  searchLayout->addWidget(m_SearchInput, 1);
  searchLayout->addWidget(m_CloseSearchBt);
  connect(m_SearchInput, &QLineEdit::returnPressed, this, [this] { SearchEvent(); });
  connect(m_SearchBt, &QAbstractButton::clicked, this, [this] { SearchEvent(); });
  connect(m_CloseSearchBt, &QAbstractButton::clicked, this, [this] { CloseSearchBtEvent(); });
  layout->addWidget(m_ListType);
  layout->addStretch();
  layout->addWidget(m_PreViewType);
  layout->addStretch();
  layout->addWidget(m_SearchView);
  layout->addSpacing(10);
  layout->addWidget(m_FilterBt);
  // Not part of the layout: LayoutPass puts it along the bottom edge of the bar, at y = 39.
  m_NavLineView = CreateColorView("d0dee9", m_NavView);
}

// Builds the tree on the left, the two file panes with the prompt line on the right, and ties them
// together. A check made in one view is passed to the others through the handlers set here, since
// the views do not know each other. Needs the buttons from BuildNavView.
void NSScanFileView::BuildFilePreView() {
  m_FilePreView = new QSplitter(Qt::Horizontal, this);
  // Neither pane can be dragged below a usable width, nor closed by the divider.
  m_FilePreView->setChildrenCollapsible(false);
  m_FilePreView->setHandleWidth(1);
  m_TreePane = new NSResultTreePane(m_Manager, m_FilePreView);
  m_RightView = new QWidget(m_FilePreView);
  auto* right = new QVBoxLayout(m_RightView);
  right->setContentsMargins(0, 0, 0, 0);
  right->setSpacing(0);
  m_Panes = new QStackedWidget(m_RightView);
  m_FileThumbPreView = new NSFileThumbPreView(m_Manager, m_Panes);
  m_FileListPreView = new NSFileListPreView(m_Manager, m_Panes);
  m_Panes->addWidget(m_FileThumbPreView);
  m_Panes->addWidget(m_FileListPreView);
  m_Panes->setCurrentWidget(m_FileListPreView);
  m_PromptView = CreateColorView("ffffff", m_RightView);
  m_PromptView->setFixedHeight(kPromptHeight);
  m_PromptLineView = CreateColorView("d0dee9", m_PromptView);
  auto* prompt = new QHBoxLayout(m_PromptView);
  prompt->setContentsMargins(5, 0, 5, 0);
  m_PromptDiskInfo = CreateLabel(QRect(), m_PromptView);
  m_PromptOtheTitle = CreateLabel(QRect(), m_PromptView);
  m_PromptOtheTitle->setStyleSheet(QStringLiteral("color: %1;").arg(ColorHex("1f92ff").name()));
  m_PromptOtheTitle->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  m_SwitchDepthBt = CreateColor(QRect(0, 0, 100, 20), ColorHex("15adfb"), 0, m_PromptView);
  m_SwitchDepthBt->setFont(SystemFontOfSize(13));
  m_SwitchDepthBt->setTextColor(Qt::white);
  // Stays hidden until ScanEnd offers it after a scan that was not a deep one; StartScan hides it
  // again.
  m_SwitchDepthBt->hide();
  prompt->addWidget(m_PromptDiskInfo, 1);
  prompt->addWidget(m_PromptOtheTitle, 1);
  prompt->addWidget(m_SwitchDepthBt);
  right->addWidget(m_Panes, 1);
  right->addWidget(m_PromptView);
  m_FilePreView->addWidget(m_TreePane);
  m_FilePreView->addWidget(m_RightView);
  for (QWidget* pane : {static_cast<QWidget*>(m_TreePane), m_RightView}) pane->setMinimumWidth(kMinimumPaneWidth);
  // Extra width goes to the right side when the window grows, so the tree keeps the width the user
  // gave it.
  m_FilePreView->setStretchFactor(1, 1);
  m_FilePreView->setSizes({kTreeWidth, 800});
  connect(m_SwitchDepthBt, &QAbstractButton::clicked, this, [this] { SwitchDepthBtEvent(); });

  // The handlers below capture this guarded pointer instead of `this`: it turns null when the page
  // is destroyed, and a late call then does nothing.
  QPointer<NSScanFileView> self(this);
  m_TreePane->handlerPreviewFileList = [self](int mode, const std::shared_ptr<NSTreeListNode>& node) {
    if (self) self->ShowNode(mode, node);
  };
  // A check in one view: the others re-read the states they show.
  m_TreePane->handlerSelectChanged = [self] {
    if (self) self->SelectionChangedByTree();
  };
  m_TreePane->handlerCheckNode = [self](const std::shared_ptr<NSTreeListNode>& node, bool checked) {
    if (self) self->CheckNode(node, checked);
  };
  // The list has already updated its own row, so the tree re-reads its counts and the grid just
  // the one file. The grid's handler below is the mirror image.
  m_FileListPreView->handlerSelectChanged = [self](const NSFileDataPtr& file) {
    if (!self) return;
    self->m_TreePane->RefreshData();
    self->m_FileThumbPreView->CheckCellSelectState(file);
  };
  m_FileThumbPreView->handlerSelectChanged = [self](const NSFileDataPtr& file) {
    if (!self) return;
    self->m_TreePane->RefreshData();
    self->m_FileListPreView->CheckCellSelectState(file);
  };
  // Either pane's select-all box: the change off the main thread, as a tree row's check.
  auto selectAll = [self](bool select) {
    if (self) self->SelectAllShown(select);
  };
  m_FileListPreView->handlerSelectAll = selectAll;
  m_FileThumbPreView->handlerSelectAll = selectAll;
  m_FileListPreView->handlerSort = [self](const std::string& identifier) {
    if (self) self->SortBy(identifier);
  };
  // Both panes open the preview the same way; a page that is handed its own hook uses it instead.
  auto preview = [self](const NSFileDataPtr& file) {
    if (!self || !file) return;
    if (self->handlerPreviewFile)
      self->handlerPreviewFile(file);
    else
      self->PreviewEvent(file);
  };
  m_FileListPreView->handlerPreView = preview;
  m_FileThumbPreView->handlerPreView = preview;
  setListMode(0);
  setPreViewMode(1);
}

void NSScanFileView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  LayoutPass();
}

// Places the page's main parts by hand, from the top down. Runs on resize, on each progress
// report, on a change of language and when the progress line comes or goes. setGeometry takes no
// notice of the layout direction, so positions for right-to-left languages are worked out here as
// mirror images.
void NSScanFileView::LayoutPass() {
  const int w = width();
  const bool rightToLeft = NSLanguage::shareInstance().Direction() == 1;
  int top = 0;
  // isHidden, not isVisible: the latter is false for each child while the page itself is not on
  // screen yet, and the line would then get no place.
  if (!m_ProgressView->isHidden()) {
    m_ProgressView->setGeometry(0, 0, w, kProgressHeight);
    // On a page 1000 wide, progress 25 of 100 gives a bar of 250, starting at x = 0 or, right to
    // left, at 750. Before the first report the maximum is 0, and the test avoids dividing by it;
    // the clamp keeps a figure beyond the maximum inside the page.
    const double fill = m_fProgressMax > 0 ? w * m_fProgress / m_fProgressMax : 0;
    const int barWidth = std::clamp(static_cast<int>(fill), 0, w);
    m_Progress->setGeometry(rightToLeft ? w - barWidth : 0, kProgressHeight - 5, barWidth, 5);
    m_ProgressBackground->setGeometry(0, kProgressHeight - 1, w, 1);
    m_ProgressBackground->update();
    m_Progress->update();
    LayoutProgressLine();
    // Integer division: (33 - 26) / 2 is 3, less 3 gives 0, so the buttons sit at the top edge. On
    // a page 1000 wide stop stands at x = 964 and pause at 928; right to left they stand at 10 and
    // 46. LayoutProgressLine reserves the same room, so both places have to change together.
    const int buttonTop = (kProgressHeight - 26) / 2 - 3;
    m_StopScanBt->setGeometry(rightToLeft ? 10 : w - 26 - 10, buttonTop, 26, 26);
    m_PauseScanBt->setGeometry(rightToLeft ? 10 + 26 + 10 : w - 26 - 10 - 10 - 26, buttonTop, 26, 26);
    top = kProgressHeight;
  }
  m_NavView->setGeometry(0, top, w, kNavHeight);
  m_NavLineView->setGeometry(0, kNavHeight - 1, w, 1);
  m_PromptLineView->setGeometry(0, 0, m_PromptView->width(), 1);
  m_FilePreView->setGeometry(0, top + kNavHeight, w, std::max(0, height() - top - kNavHeight));
  // Covers the navigation bar and the split view but starts below the progress line, so pause and
  // stop stay within reach while the animation runs.
  m_ScanAnimationView->setGeometry(0, top, w, std::max(0, height() - top));
  // This mirrors what the box layouts and the splitter arrange; the hand-placed parts were
  // mirrored above.
  setLayoutDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
}

// Shares the line between the progress text, the remaining time and the buttons. The time stands
// in the middle unless the text needs its room, and then moves up against the buttons. Positions
// are worked out left to right first and mirrored when they are applied.
void NSScanFileView::LayoutProgressLine() {
  const int w = width();
  const bool rightToLeft = NSLanguage::shareInstance().Direction() == 1;
  constexpr int kMargin = 10, kGap = 12;
  // Left of the pause and stop buttons (26 wide, 10 apart and from the edge).
  const int buttonsStart = w - 26 - 10 - 10 - 26 - kGap;
  const int timeWidth = m_ScanTimeText->fontMetrics().horizontalAdvance(m_ScanTimeText->text()) + 8;
  int timeStart = (w - timeWidth) / 2;
  const QString figures = ProgressFigures();
  const QString message = m_ShowsUnfinished ? QString() : ProgressMessage();
  const QFontMetrics& metrics = m_PrgressText->fontMetrics();
  // With w = 1000 and a time 200 wide, the time starts at 400 and leaves 400 - 12 - 10 = 378 for
  // the text. A longer text moves the time to 916 - 200 = 716 and gets 694. Right to left the time
  // then starts at 84 and the text at 296. The lower bound kMargin keeps the time on a very narrow
  // page.
  if (!m_ShowsUnfinished && ProgressLineWidth(figures, message, metrics) > timeStart - kGap - kMargin)
    timeStart = std::max(kMargin, buttonsStart - timeWidth);
  const int lineWidth = std::max(0, timeStart - kGap - kMargin);
  m_ScanTimeText->setGeometry(rightToLeft ? w - timeStart - timeWidth : timeStart, 6, timeWidth, 18);
  m_PrgressText->setGeometry(rightToLeft ? w - kMargin - lineWidth : kMargin, 6, lineWidth, 18);
  m_PrgressText->setAlignment((rightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
  // The text of an unfinished scan was set by ShowUnfinishedScan and has to stay; writing the
  // figures here would replace it at the next resize.
  if (!m_ShowsUnfinished) m_PrgressText->setText(FittedProgressLine(figures, message, metrics, lineWidth));
}

// Shows both buttons again because ShowUnfinishedScan may have hidden them after the scan before,
// and sets the progress to 0 before the layout so that the bar starts empty.
void NSScanFileView::ShowProgressView() {
  m_ProgressView->show();
  m_PauseScanBt->show();
  m_StopScanBt->show();
  m_fProgress = 0;
  LayoutPass();
}

// Also takes away the scan animation, so the paths that end or stop a scan uncover the results by
// this one call. The layout moves the rest of the page up into the free space.
void NSScanFileView::HiddenProgressView() {
  m_ProgressView->hide();
  LayoutPass();
  if (!m_ScanAnimationView->isHidden()) {
    m_ScanAnimationView->hide();
    m_ScanAnimationView->StopAnimation();
  }
}

QString NSScanFileView::ProgressFormat() const {
  return Tr(m_ScanMode == EScanModeDeep ? "深度扫描进度：%.02f%@" : "ScanProgressText");
}

// ---- Scan driver ----

std::shared_ptr<NSScanDataManager> NSScanFileView::ScanDataManager() {
  // One client serves one scan. The first call after StartScan has dropped the old client makes a
  // new one and fits its handlers to m_RecordingScan and m_ScanRecord as they are at that moment.
  // StartScan must therefore come first: a client made earlier would report to the previous record
  // or to none.
  if (m_ScanDataManager) return m_ScanDataManager;
  m_ScanDataManager = NSScanDataManager::Create(ConfigurationScanSettings());
  // The handlers are stored inside the client. A shared pointer captured in them would make the
  // client own itself, and it would never be freed.
  const std::weak_ptr<NSScanDataManager> client = m_ScanDataManager;
  // The client calls its handlers itself, so it outlives each call.
  const NSScanDataManager* driver = m_ScanDataManager.get();
  QPointer<NSScanFileView> self(this);
  // The handlers hold the record themselves, so this client keeps writing to its own record even
  // after the page has opened another for the next scan. Null when the scan is not recorded.
  std::shared_ptr<ScanRecordAutosave> record = m_RecordingScan ? m_ScanRecord : nullptr;
  if (record) m_ScanDataManager->setHandlerScanFileInfo([record](const NSFileDataPtr& file) { record->AddFile(file); });
  m_ScanDataManager->setHandlerScanProgress(
      [self, client, driver, record](int64_t done, int64_t, float percent, float maximum) {
        // The range's end byte as the scan was started with it, not the report's total (a length
        // from the first byte): a resumed scan must run to the same end.
        if (record) record->Post(done, driver->StartPoint(), driver->EndPoint());
        PostToMainQueue([self, client, percent, maximum] {
          if (self) self->OnProgress(client, percent, maximum);
        });
      });
  // The client is compared again when the main queue gets to the call, not when it is posted: a
  // new scan may have begun in between, and the old one must not refresh its trees.
  m_ScanDataManager->setHandlerScanRefresh([self, client] {
    PostToMainQueue([self, client] {
      if (!self || !self->isCurrentClient(client)) return;
      self->RefreshScanData();
      self->ReportFileNum();
    });
  });
  m_ScanDataManager->setHandlerScanComplete([self, client](const std::optional<std::string>& errorText) {
    PostToMainQueue([self, client, errorText] {
      if (self) self->OnComplete(client, errorText);
    });
  });
  return m_ScanDataManager;
}

bool NSScanFileView::isCurrentClient(const std::weak_ptr<NSScanDataManager>& client) const {
  // Compares ownership instead of addresses. Two pointers of which neither comes before the other
  // share one control block, so the test works without locking and also after the client was
  // destroyed, and a new client at a reused address is not taken for the old one.
  return m_ScanDataManager && !client.owner_before(m_ScanDataManager) && !m_ScanDataManager.owner_before(client);
}

void NSScanFileView::OnProgress(const std::weak_ptr<NSScanDataManager>& client, double percent, double maximum) {
  // A full layout pass follows, since both the bar and the fitted text depend on these two
  // figures.
  if (!isCurrentClient(client)) return;  // a dropped client reports nothing more
  m_fProgress = percent;
  m_fProgressMax = maximum;
  LayoutPass();
}

QString NSScanFileView::ProgressFigures() const {
  return QString::fromStdString(ScanProgressText(ProgressFormat().toStdString(), m_fProgress, m_fProgressMax));
}

QString NSScanFileView::ProgressMessage() const {
  // A disk that stopped answering holds the figures still: the line says why.
  return m_ScanDataManager && m_ScanDataManager->isDiskSilent() ? Tr("ScanDiskNotAnswering") : QString();
}

void NSScanFileView::OnComplete(const std::weak_ptr<NSScanDataManager>& client,
                                const std::optional<std::string>& errorText) {
  if (!isCurrentClient(client)) return;
  // An absent error compares unequal to the text, so this is false after a normal end. Below, an
  // error that is present but empty is treated like none.
  const bool serviceLost = errorText == NSScanDataManager::kScanServiceLost;
  if (errorText && !errorText->empty())
    Sheet(this, QString(), serviceLost ? Tr(NSScanDataManager::kScanServiceLost) : QString::fromStdString(*errorText),
          {Tr("确定")});
  // A scan stopped while its disk did not answer found little: the user learns it was the disk.
  else if (m_ScanDataManager->isStop() && m_ScanDataManager->isDiskSilent())
    Sheet(this, QString(), Tr("ScanStoppedDiskNoAnswer"), {Tr("确定")});
  // The trees take the last batch now, not after the refresh delay: their counts end equal to the
  // number of files found that the main window shows at the same moment.
  RefreshTreesNow();
  // The last progress names the start of the last window: a scan that ran to its end records its
  // end, so that it is never offered for continuing.
  const bool ranToItsEnd = (!errorText || errorText->empty()) && !m_ScanDataManager->isStop();
  if (ranToItsEnd && m_RecordingScan && m_ScanRecord) {
    // `done` is a distance from the first byte, as in the progress handler: a range from 1000 to
    // 5000 is recorded as 4000 done. Without a real range, where the end is not beyond the start,
    // nothing is posted. This comes before ScanEnd, which flushes the record to disk.
    const int64_t start = m_ScanDataManager->StartPoint();
    const int64_t end = m_ScanDataManager->EndPoint();
    if (end > start) m_ScanRecord->Post(end - start, start, end);
  }
  ScanEnd();
  // After ScanEnd, because that hides the progress line which this shows again.
  if (serviceLost) ShowUnfinishedScan();
  ReportFileNum();
}

void NSScanFileView::ShowUnfinishedScan() {
  // The progress line stays and says the scan did not finish, so the page never reads as a
  // complete scan; what was found can still be recovered.
  m_ProgressView->show();
  // Nothing is left to pause or stop.
  m_PauseScanBt->hide();
  m_StopScanBt->hide();
  // Set before the layout pass, which otherwise would overwrite the text below with the figures.
  // InitData clears it for the next scan.
  m_ShowsUnfinished = true;
  m_PrgressText->setText(Tr("ScanNotFinished"));
  // The empty text also tells UpdateLanguage that no countdown is on.
  m_ScanTimeText->clear();
  LayoutPass();
}

void NSScanFileView::ReportFileNum() {
  if (handlerScanFileNum)
    handlerScanFileNum(m_ScanDataManager ? static_cast<uint64_t>(m_ScanDataManager->AllFileNum()) : 0);
}

void NSScanFileView::ReportSelection(uint64_t count, int64_t bytes) {
  // A negative size is raised to 0 first: cast as it stands, -1 would be reported as
  // 18446744073709551615 bytes.
  if (handlerSelectFileNum) handlerSelectFileNum(count, static_cast<uint64_t>(std::max<int64_t>(bytes, 0)));
}

// Resets what belongs to a single scan. The flags and the time text are set before
// ShowProgressView, because its layout pass measures that text and leaves the progress text alone
// while m_ShowsUnfinished is true.
void NSScanFileView::InitData() {
  m_fProgress = m_fProgressMax = 0;
  m_ScanTimeSeconds = 0;
  m_isSaveScan = false;
  m_ShowsUnfinished = false;
  m_ScanTimeText->setText(QString::fromStdString(ScanCountdownText(TrText("ScanTimeText2"), kNoEstimate)));
  ShowProgressView();
  m_PauseScanBt->setImage(NamedImage("PauseScanBt"));
  // A timer left running from the scan before is used further; its seconds were set back to 0
  // above. Otherwise a new one is made and started.
  if (!m_ScanCountdownTimer) {
    m_ScanCountdownTimer = new QTimer(this);
    m_ScanCountdownTimer->setInterval(1000);
    connect(m_ScanCountdownTimer, &QTimer::timeout, this, [this] { ScanCountdownTimeEvent(); });
    m_ScanCountdownTimer->start();
  }
  ReportFileNum();
  ReportSelection(m_Manager->AllSelectFileNum(), m_Manager->SelectFileSize());
}

void NSScanFileView::SetScanDiskInfo(const NSDiskModelPtr& disk) {
  m_ScanDiskModel = disk;
  m_FileThumbPreView->setScanDiskModel(disk);
  UpdateDiskInfo();
}

void NSScanFileView::UpdateDiskInfo() {
  // UpdateLanguage comes here from the constructor too, before a disk is known. Later it comes
  // again to put the translated part of the caption into the new language.
  if (!m_ScanDiskModel) return;
  DiskCaptionParts parts;
  parts.name = ShownName(m_ScanDiskModel->Name()).toStdString();
  parts.kind = m_ScanDiskModel->DAVolumeKind().toStdString();
  parts.freeSize = m_ScanDiskModel->GetFreeSize().toStdString();
  parts.allSize = m_ScanDiskModel->GetAllSize().toStdString();
  parts.physicalDiskText = TrText("物理磁盘");
  ShowPlain(m_PromptDiskInfo, QString::fromStdString(DiskCaption(parts)));
  ShowLeftToRight(m_PromptDiskInfo);
}

// Prepares the page but does not start any work on the disk: the caller does that through
// ScanDataManager() right after. The mode is set first, since the record and the progress text
// depend on it, and the record is opened before the new client is made, since its handlers capture
// it.
void NSScanFileView::StartScan(const NSDiskModelPtr& disk, const NSFileTypeKeyList& scanFileType, int64_t mode,
                               bool resumesDiskRecord) {
  // A page that still follows an earlier scan starts from a clean model.
  if (m_ScanDataManager) {
    m_ScanDataManager->ClearData();
    // From here on isCurrentClient rejects the old client, so reports of it that still wait in the
    // main queue do not reach the cleared views.
    m_ScanDataManager.reset();
    m_Manager->ClearData();
    m_TreePane->ClearData();
    m_FileListPreView->ClearData();
    m_FileThumbPreView->ClearData();
  }
  m_ScanMode = mode;
  OpenScanRecord(disk, scanFileType, resumesDiskRecord);
  InitData();
  SetScanDiskInfo(disk);
  m_ListType->show();
  m_ScanAnimationView->show();
  m_ScanAnimationView->raise();
  m_ScanAnimationView->StartAnimation();
  m_SwitchDepthBt->hide();
  m_ScanFileType = scanFileType;
  m_PrgressText->setText(QString::fromStdString(ScanProgressText(ProgressFormat().toStdString(), 0, 0)));
}

void NSScanFileView::OpenScanRecord(const NSDiskModelPtr& disk, const NSFileTypeKeyList& scanFileType,
                                    bool resumesDiskRecord) {
  // Deep scans are recorded, and these just when the setting asks for it. Otherwise an earlier
  // scan's m_ScanRecord stays in place, which is why OnComplete tests this flag before it posts to
  // the record.
  m_RecordingScan = m_ScanMode == EScanModeDeep && Configuration::shareInstance().isScanSaveRecord();
  if (!m_RecordingScan) return;
  m_ScanRecord = ScanRecordAutosave::Create();
  m_ScanRecord->Open(
      scan_record::AutomaticRecordPath(ScanRecordFolder(disk), disk->Name().toStdString()),
      scan_record::MakeDiskInfo(*disk, EScanModeDeep, Groups(scanFileType), std::nullopt, std::nullopt, std::nullopt),
      resumesDiskRecord);
}

void NSScanFileView::DeleteScanFile(const NSDiskModelPtr& disk, const NSFileTypeKeyList& scanFileType) {
  // Tested before StartScan, so a call without a disk leaves the current scan and its results as
  // they are.
  if (!disk) return;
  StartScan(disk, scanFileType, EScanModeDeleted);
  ScanDataManager()->DeleteScanFile(disk->DAMediaBSDName().toStdString(), disk->GetRootDir().toStdString(),
                                    disk->DAVolumeKind().toStdString(), disk->DAVolumeType().toStdString(),
                                    Groups(scanFileType));
}

void NSScanFileView::FormattedScanDisk(const NSDiskModelPtr& disk, const NSFileTypeKeyList& scanFileType) {
  if (!disk) return;
  StartScan(disk, scanFileType, EScanModeFormatted);
  ScanDataManager()->FormattedScanDisk(disk->DAMediaBSDName().toStdString(), disk->GetRootDir().toStdString(),
                                       disk->DAVolumeKind().toStdString(), disk->DAVolumeType().toStdString(),
                                       Groups(scanFileType));
}

void NSScanFileView::DeepScanDisk(const NSDiskModelPtr& disk, const NSFileTypeKeyList& scanFileType,
                                  uint64_t startPoint, uint64_t endPoint) {
  // SwitchDepthBtEvent reads the page's disk when its sheet is answered, and ClearData may have
  // dropped it by then.
  if (!disk) return;
  StartScan(disk, scanFileType, EScanModeDeep);
  // Runs after StartScan, which the new client depends on. A disk that names no block size is read
  // as one of 512 bytes. Start and end both 0 mean the whole disk: EndByte turns the end into the
  // disk's size.
  ScanDataManager()->DeepScan(disk->DAMediaBSDName().toStdString(), disk->GetRootDir().toStdString(),
                              disk->DAMediaBlockSize().value_or(512), Groups(scanFileType),
                              static_cast<int64_t>(startPoint), EndByte(*disk, endPoint));
}

void NSScanFileView::InputScanFile(const NSDiskModelPtr& disk, const NSFileTypeKeyList& scanFileType,
                                   uint64_t scanPoint, uint64_t startPoint, uint64_t endPoint, NSFileList allFileList,
                                   NSResultTrees::TypeRoots typeList, NSResultTrees::PathRoots pathList,
                                   NSResultTrees::TimeRoots timeList, int64_t scanMode, bool resumesDiskRecord) {
  if (!disk) return;
  StartScan(disk, scanFileType, scanMode, resumesDiskRecord);
  // After StartScan, whose InitData sets it to false. The results came from a saved record, so
  // isBackHome lets the user leave without a warning about them.
  m_isSaveScan = true;
  // The saved files stay first in the resumed scan's record. A continued record holds them already
  // (the disk's own record is the one resumed), and they must not stand in it twice.
  if (m_RecordingScan && m_ScanRecord->SavedEntries() == 0)
    for (const NSFileDataPtr& file : allFileList) m_ScanRecord->AddFile(file);
  NSDeepScanBlockSizes sizes = NSScanDataManager::DeepScanBlockSizes(disk->DAMediaBlockSize().value_or(512));
  // The lists are moved away here, so the loop that copies the saved files into the record has to
  // run before. Just a deep scan has its end worked out by EndByte; for the other modes an end of
  // 0 is passed on unchanged.
  ScanDataManager()->InputScanFile(
      disk->DAMediaBSDName().toStdString(), disk->GetRootDir().toStdString(), sizes.ReadBlockSize, sizes.ScanBlockSize,
      Groups(scanFileType), static_cast<int64_t>(scanPoint), static_cast<int64_t>(startPoint),
      scanMode == EScanModeDeep ? EndByte(*disk, endPoint) : static_cast<int64_t>(endPoint), std::move(allFileList),
      std::move(typeList), std::move(pathList), std::move(timeList));
}

void NSScanFileView::RefreshScanData() {
  // Gathers many reports into one redraw: ten of them within half a second start one timer, and
  // the trees are read when it fires, so the last batch is in. While the tree has no rows the
  // delay is 0, and the first finds appear at once.
  if (m_RefreshPending) return;
  m_RefreshPending = true;
  QPointer<NSScanFileView> self(this);
  QTimer::singleShot(m_TreePane->hasRows() ? kTreeRefreshMs : 0, this, [self] {
    if (!self) return;
    self->m_RefreshPending = false;
    self->RefreshTreesNow();
  });
}

void NSScanFileView::RefreshTreesNow() {
  // The timer of RefreshScanData may fire after ClearData has dropped the client; there is nothing
  // to show then. The animation goes away with the first rows, not with the start of the scan.
  if (!m_ScanDataManager) return;
  m_TreePane->setTreeData(m_ScanDataManager->TypeList(), m_ScanDataManager->PathList(), m_ScanDataManager->TimeList());
  if (!m_ScanAnimationView->isHidden() && m_TreePane->hasRows()) {
    m_ScanAnimationView->hide();
    m_ScanAnimationView->StopAnimation();
  }
}

void NSScanFileView::ScanCountdownTimeEvent() {
  // Paused time does not count: m_ScanTimeSeconds holds the seconds spent scanning, and the
  // estimate of the remaining time is worked out from them.
  if (m_ScanDataManager && m_ScanDataManager->isPause()) return;
  ++m_ScanTimeSeconds;
  ShowCountdown();
  // The new time may be wider or narrower than the last. Laying the line out on the tick also lets
  // the message about a silent disk appear without a new progress report.
  if (!m_ProgressView->isHidden()) LayoutProgressLine();
}

void NSScanFileView::ShowCountdown() {
  const bool silent = m_ScanDataManager && m_ScanDataManager->isDiskSilent();
  const int32_t estimate = ScanRemainingSeconds(m_ScanTimeSeconds, m_fProgress, m_fProgressMax, silent);
  m_ScanTimeText->setText(QString::fromStdString(ScanCountdownText(TrText("ScanTimeText2"), estimate)));
}

void NSScanFileView::StopCountdown() { DisposeTimer(m_ScanCountdownTimer); }

// The page's work at the end of a scan that reported its completion. The client is kept, so its
// counts, trees and file list remain available for recovery and export; ClearData or the next
// StartScan drops it.
void NSScanFileView::ScanEnd() {
  if (m_ScanMode != EScanModeDeep) m_SwitchDepthBt->show();
  StopCountdown();
  // Off the main thread: a record of a million files takes a while to write.
  if (m_ScanRecord) m_ScanRecord->FlushInBackground();
  if (handlerScanEnd) handlerScanEnd();
  HiddenProgressView();
}

// An open window is not enough: it is also there before its run starts and after it has ended.
bool NSScanFileView::isRecovering() const { return m_RecvoeryFileWindow && m_RecvoeryFileWindow->isRecovery(); }

// `ended` is handed to the window if there is one and otherwise called at once, so the caller that
// waits to quit is answered without a recovery as well.
void NSScanFileView::StopRecoveryForQuit(std::function<void()> ended) {
  if (m_RecvoeryFileWindow)
    m_RecvoeryFileWindow->StopForQuit(std::move(ended));
  else if (ended)
    ended();
}

// A paused scan does not count as scanning. RecoveryFile depends on this: it pauses the scan and
// then passes its own test.
bool NSScanFileView::isScanning() const {
  return m_ScanDataManager && !m_ScanDataManager->isPause() && !m_ScanDataManager->isStop() &&
         !m_ScanDataManager->isComplete();
}

void NSScanFileView::StopScanBtEvent(std::function<void()> stopped) {
  QPointer<NSScanFileView> self(this);
  Sheet(this, QString(), Tr("GoHomeWhenScanning"), {Tr("停止"), Tr("取消")},
        [self, stopped = std::move(stopped)](int response) {
          if (!self || response != kFirst) return;
          // This sets the stop flag; the rest of the ending is left to OnComplete, which has its
          // own case for a stopped scan. The line is hidden at once so that the page answers the
          // click. `stopped` runs when the user confirms, not on a cancel.
          if (self->m_ScanDataManager) self->m_ScanDataManager->setIsStop(true);
          self->HiddenProgressView();
          if (stopped) stopped();
        });
}

void NSScanFileView::PauseScanBtEvent() {
  std::shared_ptr<NSScanDataManager> client = ScanDataManager();
  // Pausing is still possible while the recovery window exists, but resuming is refused:
  // RecoveryFile asked the user to pause the scan for it.
  if (client->isPause() && m_RecvoeryFileWindow) {
    NSProgressHUD::ShowAlert(Tr("文件正在恢复中，不支持处理"), window(), nullptr);
    return;
  }
  client->setIsPause(!client->isPause());
  // The state is read back from the client after the change, so the image and the animation show
  // what the client really does. A hidden animation is not started again: the results are already
  // on the page.
  m_PauseScanBt->setImage(NamedImage(client->isPause() ? "StartScanBt" : "PauseScanBt"));
  if (client->isPause()) m_ScanAnimationView->StopAnimation();
  else if (!m_ScanAnimationView->isHidden()) m_ScanAnimationView->StartAnimation();
}

void NSScanFileView::SwitchDepthBtEvent() {
  QPointer<NSScanFileView> self(this);
  Sheet(this, Tr("提示"), Tr("您是否要切换到深度扫描，深度扫描能找到更多文件，但需要更多时间扫描。"),
        {Tr("确定"), Tr("取消")}, [self](int response) {
              if (!self || response != kFirst) return;
              // Copies of both fields: DeepScanDisk takes references and passes them to StartScan,
              // which assigns these very fields on the way.
              NSDiskModelPtr disk = self->m_ScanDiskModel;
              NSFileTypeKeyList types = self->m_ScanFileType;
              self->ResetSearchAndFilter();
              self->DeepScanDisk(disk, types, 0, 0);
              if (self->handlerChangesScanType) self->handlerChangesScanType();
            });
}

bool NSScanFileView::isBackHome() const {
  // True when leaving loses nothing: there is no scan, it found no file, or its results came from
  // a record or have been saved to one.
  return !m_ScanDataManager || m_ScanDataManager->AllFileNum() < 1 || m_isSaveScan;
}

// Resets just the controls. Clearing the input does not emit returnPressed, so no search is queued
// from here.
void NSScanFileView::ResetSearchAndFilter() {
  m_SearchInput->clear();
  m_CloseSearchBt->hide();
  SetFilterImage("FilterBt");
}

void NSScanFileView::SetFilterImage(const char* name) {
  m_FilterImage = name;
  m_FilterBt->setImage(NamedImage(name));
}

QWidget* NSScanFileView::CurrentPane() const { return m_Panes->currentWidget(); }

// Returns the page to the state without a scan. The client is told to stop while the page can
// still reach it; after the reset it is no longer the current one, and what it reports later is
// ignored.
void NSScanFileView::ClearData() {
  m_Manager->ClearData();
  if (m_ScanDataManager) {
    m_ScanDataManager->ClearData();
    m_ScanDataManager->setIsStop(true);
  }
  m_TreePane->ClearData();
  m_FileListPreView->ClearData();
  m_FileThumbPreView->ClearData();
  ResetSearchAndFilter();
  m_ScanDiskModel.reset();
  m_ScanDataManager.reset();
  // The dropped client's completion no longer reaches the page: end the scan here.
  StopCountdown();
  HiddenProgressView();
  m_PromptDiskInfo->clear();
}

// Collects the scan into a request, checks the chosen place and starts the save. `done` runs when
// the save completes, so a caller that wants to go on after saving is not called on a cancel.
void NSScanFileView::SaveScanData(std::function<void()> done) {
  const QString proposed = m_ScanDiskModel ? m_ScanDiskModel->Name() : QString();
  std::optional<QString> path = handlerChooseRecordPath ? handlerChooseRecordPath(proposed) : ChooseRecordPath(this, proposed);
  if (!path || path->isEmpty()) return;  // cancelled: nothing changes
  // Held by a shared pointer because std::function copies its lambda: the copies refer to one
  // request, and the file list is not copied with them. It is moved out when the save starts.
  auto request = std::make_shared<ScanRecordExportRequest>();
  request->path = path->toStdString();
  request->disk = m_ScanDiskModel;
  request->scanMode = m_ScanMode;
  request->scanFileType = Groups(m_ScanFileType);
  if (m_ScanDataManager) {
    // A snapshot taken under the trees' lock: the scan may go on adding files meanwhile.
    request->files = m_ScanDataManager->AllScanFileList();
    request->scanPoint = m_ScanDataManager->OffsetPoint();
    request->startPoint = m_ScanDataManager->StartPoint();
    request->endPoint = m_ScanDataManager->EndPoint();
  }
  // The record is a save the user points somewhere, like a recovery: the folder it goes into
  // passes the same check before a byte is written there.
  QPointer<NSScanFileView> self(this);
  // Shared by the two callbacks below, of which one runs at most: start uses it for this save,
  // choosing again hands it to a new round of SaveScanData.
  auto shared = std::make_shared<std::function<void()>>(std::move(done));
  CheckSaveTarget(
      *path, SaveKind::scanRecord, EstimatedRecordBytes(request->files),
      [self, request, shared] {
        if (self) self->StartRecordSave(std::move(*request), *shared);
      },
      [self, shared] {
        if (self) self->SaveScanData(*shared);
      });
}

void NSScanFileView::StartRecordSave(ScanRecordExportRequest request, std::function<void()> done) {
  NSIOScanFileRecordWindow& window = NSIOScanFileRecordWindow::shareInstance();
  QPointer<NSScanFileView> self(this);
  // The window is shared between saves, so its handler is replaced each time, and before
  // SaveScanFileInfo starts, so that this save does not report to the handler of the last one.
  // Setting m_isSaveScan makes isBackHome true.
  window.handlerComplete = [self, done = std::move(done)] {
    if (!self) return;
    self->m_isSaveScan = true;
    if (done) done();
  };
  window.showWindow(this);
  window.SaveScanFileInfo(std::move(request));
}

// ---- Navigation ----

void NSScanFileView::setListMode(int64_t mode) {
  // A mode outside 0 to 2 shows the type tree; the value indexes the buttons and the trees below.
  if (mode < 0 || mode > 2) mode = 0;
  for (int each = 0; each < 3; ++each) StyleSwitchButton(m_ListButtons[each], each == mode);
  m_TreePane->setListMode(mode);
  // The panes keep the files of the node selected last, maybe in another tree. A row of this tree
  // still highlighted from before would claim to be shown, and a click on it would change nothing.
  const std::shared_ptr<NSTreeListNode> shown = mode == NSResultTreePane::ByType   ? m_Manager->SelectTypeNode()
                                                : mode == NSResultTreePane::ByPath ? m_Manager->SelectPathNode()
                                                                                   : m_Manager->SelectTimeNode();
  if (!shown) {
    QTreeWidget* tree = m_TreePane->tree(static_cast<int>(mode));
    tree->setCurrentItem(nullptr);
    tree->clearSelection();
  }
}

// 0 is the grid and any other value the list. Switching needs no refresh, since RefreshPanes keeps
// both panes up to date, the hidden one too.
void NSScanFileView::setPreViewMode(int64_t mode) {
  const bool grid = mode == 0;
  StyleSwitchButton(m_PreViewModeBt, grid);
  StyleSwitchButton(m_ListViewModeBt, !grid);
  m_Panes->setCurrentWidget(grid ? static_cast<QWidget*>(m_FileThumbPreView) : m_FileListPreView);
}

void NSScanFileView::ShowNode(int mode, const std::shared_ptr<NSTreeListNode>& node) {
  // The lambda holds the node by a shared pointer, so it is still there when the queue gets to it,
  // even if the trees were cleared meanwhile.
  RunShownListChange("Loading", [mode, node](NSPreViewFileListManager& manager) {
    if (mode == NSResultTreePane::ByType) manager.SetSelectTypeNode(node);
    else if (mode == NSResultTreePane::ByPath) manager.SetSelectPathNode(node);
    else manager.SetSelectTimeNode(node);
  });
}

// Brings the two panes up to date but not the tree. No single file is named to the grid, because a
// tree row stands for many.
void NSScanFileView::SelectionChangedByTree() {
  m_FileListPreView->RefreshData();
  m_FileListPreView->CheckAllSelectState();
  m_FileThumbPreView->CheckCellSelectState(nullptr);
}

// Adds or removes the files of a whole node. The rows shown stay the same, so RefreshChecks
// follows, which re-reads the check states without a new list.
void NSScanFileView::CheckNode(const std::shared_ptr<NSTreeListNode>& node, bool checked) {
  RunShownListChange(
      "Loading",
      [node, checked](NSPreViewFileListManager& manager) {
        if (checked) manager.AddSelectNodeFiles(*node);
        else manager.RemoveSelectNodeFiles(*node);
        // The panes ask for the select-all state on the main thread: answer it here once.
        manager.isAllSelectPreViewFile();
      },
      &NSScanFileView::RefreshChecks);
}

void NSScanFileView::SelectAllShown(bool select) {
  RunShownListChange(
      "Loading",
      [select](NSPreViewFileListManager& manager) {
        if (select) manager.AllSelectPreViewFile();
        else manager.AllNoSelectPreViewFile();
        // Asked for here for the same reason as in CheckNode: the panes need the answer next, on
        // the main thread.
        manager.isAllSelectPreViewFile();
      },
      &NSScanFileView::RefreshChecks);
}

void NSScanFileView::RefreshChecks() {
  // The tree is re-read as well, since checking one row can change the state shown on the rows
  // above and below it.
  m_TreePane->RefreshData();
  SelectionChangedByTree();
}

// The one way to change the shown list. The message goes up on the main thread, `change` runs on
// the queue's single thread, then `after` and the hiding of the message are posted back. `change`
// gets the manager and must not touch the page or its widgets; that is what `after` is for.
void NSScanFileView::RunShownListChange(const char* messageKey, std::function<void(NSPreViewFileListManager&)> change,
                                        std::function<void(NSScanFileView&)> after) {
  std::shared_ptr<NSProgressHUD> message = NSProgressHUD::ShowMessage(Tr(messageKey), window());
  QPointer<NSScanFileView> self(this);
  // The task holds its own reference, so the manager outlives a page destroyed while changes are
  // still waiting.
  std::shared_ptr<NSPreViewFileListManager> manager = m_Manager;
  m_ShownListQueue->start([self, manager, change = std::move(change), after = std::move(after),
                                        message]() mutable {
    change(*manager);
    // The message is a widget's owner: it is let go of on the main thread only.
    PostToMainQueue([self, after = std::move(after), message = std::move(message)] {
      // Without the page `after` is skipped, but the message is hidden all the same, since it
      // stands on the window and not on the page.
      if (self) after(*self);
      if (message) message->Hidden();
    });
  });
}

void NSScanFileView::RefreshPanes() {
  m_FileThumbPreView->RefreshData();
  m_FileThumbPreView->CheckAllSelectState();
  m_FileListPreView->RefreshData();
  m_FileListPreView->CheckAllSelectState();
}

void NSScanFileView::SearchEvent() {
  // An empty text is a valid search and is passed on like any other; this is how
  // CloseSearchBtEvent ends a search. The text is read here because the queued change may not read
  // the input field from its thread.
  std::string text = m_SearchInput->text().toStdString();
  m_CloseSearchBt->setVisible(!text.empty());
  if (QWidget* main = window(); main && main->focusWidget()) main->focusWidget()->clearFocus();
  RunShownListChange("搜索中...", [text](NSPreViewFileListManager& manager) { manager.SetSearch(text); });
}

void NSScanFileView::CloseSearchBtEvent() {
  m_SearchInput->clear();
  SearchEvent();
}

void NSScanFileView::FilterBtEvent() {
  // The filter window is shared and keeps its last choices, so it is set to this manager's filter
  // before it is shown, and its handler is pointed at this page.
  NSFilterWindow& filter = NSFilterWindow::shareInstance();
  filter.setEFilterTime(m_Manager->eFilterTime());
  filter.setEFilterSize(m_Manager->eFilterSize());
  QPointer<NSScanFileView> self(this);
  filter.handler = [self](ResultSizeFilter size, ResultTimeFilter time) {
    if (self) self->ApplyFilter(size, time);
  };
  filter.Show(this);
}

void NSScanFileView::ApplyFilter(ResultSizeFilter size, ResultTimeFilter time) {
  // 0 stands for no limit in both filters, so the marked image appears as soon as one of them
  // differs from 0.
  SetFilterImage(size != 0 || time != 0 ? "FilterSelectBt" : "FilterBt");
  RunShownListChange("过滤中...",
                     [size, time](NSPreViewFileListManager& manager) { manager.SetFilter(size, time); });
}

void NSScanFileView::SortBy(const std::string& identifier) {
  RunShownListChange("文件数量较多，正在处理中...", [identifier](NSPreViewFileListManager& manager) {
    struct Codes { const char* column; ResultSortOrder first, second; };
    static constexpr Codes kCodes[] = {
        {"FileName", 1, 2}, {"FileSize", 3, 4}, {"FilePath", 7, 8}, {"FileModifyTime", 9, 10}};
    // An identifier not in the table keeps this value, the first order of the name column.
    ResultSortOrder code = 1;
    // Clicking a column again switches between its two orders, and another column starts with its
    // first: FileSize gives 3, then 4, then 3, and FileName after it 1. The present order is read
    // inside the queued change, so two quick clicks are counted one after the other.
    for (const Codes& each : kCodes)
      if (identifier == each.column) code = manager.eSort() == each.first ? each.second : each.first;
    manager.setESort(code);
  });
}

// Called once by the constructor and again when the language changes, so it must work without a
// disk, a client or a recovery window.
void NSScanFileView::UpdateLanguage() {
  static const char* const kListKeys[] = {TrKey("TypeBt"), TrKey("PathBt"), TrKey("TimeBt")};
  // All three list-type buttons are as wide as the longest title plus 20.
  int widest = 0;
  for (int mode = 0; mode < 3; ++mode) {
    m_ListButtons[mode]->setTitle(Tr(kListKeys[mode]));
    widest = std::max(widest, m_ListButtons[mode]->fontMetrics().horizontalAdvance(m_ListButtons[mode]->text()));
  }
  // The width is known once all three titles are set, hence the second loop: a longest title of 60
  // makes each button 80 wide.
  for (NSButton* button : m_ListButtons) button->setFixedSize(widest + 20, 25);
  m_PreViewModeBt->setTitle(Tr("PreviewMode"));
  m_ListViewModeBt->setTitle(Tr("ListMode"));
  m_PromptOtheTitle->setText(Tr("PreviewPrompt"));
  m_SwitchDepthBt->setTitle(Tr("SwitchDeepScanBt"));
  m_SwitchDepthBt->setFixedSize(m_SwitchDepthBt->fontMetrics().horizontalAdvance(m_SwitchDepthBt->text()) + 20, 20);
  m_SearchInput->setPlaceholderText(Tr("此处可以过滤文件名"));
  m_PauseScanBt->setImage(
      NamedImage(m_ScanDataManager && m_ScanDataManager->isPause() ? "StartScanBt" : "PauseScanBt"));
  // The time remaining in the new language at once, not at the next tick.
  if (!m_ScanTimeText->text().isEmpty()) ShowCountdown();
  m_FileListPreView->UpdateLanguage();
  m_FileThumbPreView->UpdateLanguage();
  if (NSFilterWindow* filter = NSFilterWindow::sharedIfCreated()) filter->UpdateLanguage();
  m_TreePane->RefreshData();
  if (m_RecvoeryFileWindow) m_RecvoeryFileWindow->UpdateLanguage();
  m_PreviewWindows->UpdateLanguage();
  // The new texts have other widths, and the reading direction may have changed with the language.
  LayoutPass();
  UpdateDiskInfo();
}

// ---- Recovery flow ----

NSRecvoeryFileWindow* NSScanFileView::RecvoeryFileWindow() {
  // A pointer that is set also marks a recovery as under way: RecoveryFile then refuses a second
  // one and PauseScanBtEvent refuses to resume. Call this just when a run really starts.
  if (m_RecvoeryFileWindow) return m_RecvoeryFileWindow;
  m_RecvoeryFileWindow = new NSRecvoeryFileWindow(window());
  QPointer<NSScanFileView> self(this);
  NSRecvoeryFileWindow* created = m_RecvoeryFileWindow;
  created->handlerClose = [self, created] {
    // The window runs this handler and goes away on a later turn of the main queue.
    created->handlerFinished = nullptr;
    created->deleteLater();
    // Clears the mark above so that the next recovery can begin. The comparison makes sure that a
    // window clears its own entry and not that of a later one.
    if (self && self->m_RecvoeryFileWindow == created) self->m_RecvoeryFileWindow = nullptr;
  };
  return m_RecvoeryFileWindow;
}

// Three things stop a recovery, tested in this order: one already open, nothing checked, and a
// scan that is running. The last is solved by asking the user to pause.
void NSScanFileView::RecoveryFile() {
  if (m_RecvoeryFileWindow) {
    NSProgressHUD::ShowAlert(Tr("文件正在恢复中，不支持处理"), window(), nullptr);
    return;
  }
  if (m_Manager->AllSelectFileNum() == 0) {
    Sheet(this, QString(), Tr("NoSelectFile"), {Tr("确定")});
    return;
  }
  if (isScanning()) {
    QPointer<NSScanFileView> self(this);
    Sheet(this, QString(), Tr("RecoverWhenScanning"), {Tr("确定"), Tr("取消")}, [self](int response) {
      if (!self || response != kFirst) return;
      if (self->m_ScanDataManager) self->m_ScanDataManager->setIsPause(true);
      self->m_PauseScanBt->setImage(NamedImage("StartScanBt"));
      self->m_ScanAnimationView->StopAnimation();
      // Starts over instead of going straight to ShowRecovery, so that the tests apply to the
      // state after the sheet: the selection may have changed while it was open.
      self->RecoveryFile();
    });
    return;
  }
  ShowRecovery();
}

void NSScanFileView::ShowRecovery() {
  QMessageBox* alert = MakeAlert(
      {Tr("AppName"), TrFormat("CreateChildFileTitle", {static_cast<int64_t>(m_Manager->AllSelectFileNum())}),
       {Tr("确定"), Tr("取消")}, QMessageBox::Information},
      window());
  const QIcon logo = NamedImage("AppIcon");
  if (!logo.isNull()) alert->setIconPixmap(logo.pixmap(64, 64));
  auto* box = new QCheckBox(Tr(m_ScanMode == EScanModeDeep ? "isCreateChildFileBt" : "为每个文件创建对应的路径"));
  box->setStyleSheet("color: rgb(0, 136, 211);");
  box->setChecked(true);
  alert->setCheckBox(box);
  QPointer<NSScanFileView> self(this);
  // Not through Sheet, which gives its answer a turn later: the alert owns the check box, and the
  // box has to be read while both still exist.
  BeginSheet(alert, [self, box](int response) {
    if (!self || response != kFirst) return;
    const bool keepFolders = box->isChecked();
    // Box not checked gives ESaveTypeFolder. Checked gives ESaveTypeKind after a deep scan and
    // ESaveTypePath after the others, which matches the two captions of the box above.
    const int64_t layout = !keepFolders ? ESaveTypeFolder : self->m_ScanMode == EScanModeDeep ? ESaveTypeKind
                                                                                               : ESaveTypePath;
    // Posted so that the folder chooser opens after this alert has closed and not on top of it.
    PostToMainQueue([self, layout] {
      if (self) self->SelectRecoveryPath(layout);
    });
  });
}

void NSScanFileView::SelectRecoveryPath(int64_t eSaveType) {
  auto* dialog = new RecoveryFolderDialog(window(), QString::fromStdString(NSTools::shareInstance().DesktopPath()),
                                          QString::fromStdString(NSTools::shareInstance().HomePath()));
  // The dialog deletes itself on closing, so no field keeps a pointer to it. Cancelling calls no
  // handler here, and the recovery ends without a trace.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowModality(Qt::WindowModal);
  QPointer<NSScanFileView> self(this);
  dialog->handlerChosen = [self, eSaveType](const QString& path) {
    PostToMainQueue([self, path, eSaveType] {
      if (self) self->CheckRecoveryTarget(path, eSaveType);
    });
  };
  dialog->open();
}

// The step between chooser and run. The path is rewritten first, so that the check and the
// recovery both work with the same folder. If the user chooses again, the chosen layout is carried
// along and the options sheet is not repeated.
void NSScanFileView::CheckRecoveryTarget(const QString& chosenPath, int64_t eSaveType) {
  const QString path = RewriteRootHomePath(chosenPath, QString::fromStdString(NSTools::shareInstance().HomePath()));
  QPointer<NSScanFileView> self(this);
  CheckSaveTarget(
      path, SaveKind::recovery, static_cast<uint64_t>(m_Manager->SelectFileSize()),
      [self, path, eSaveType] {
        if (self) self->StartRecovery(path, eSaveType);
      },
      [self, eSaveType] {
        if (self) self->SelectRecoveryPath(eSaveType);
      });
}

// Decides whether files may be saved at a place, for recoveries and exports alike. Without a
// question `start` runs at once, inside this call; otherwise the answer to the sheet picks
// `start`, `chooseAgain` or neither, and neither means that nothing is saved.
void NSScanFileView::CheckSaveTarget(const QString& place, SaveKind kind, uint64_t bytes, std::function<void()> start,
                                     std::function<void()> chooseAgain) {
  // The free function needs the leading :: because the class has a method of the same name, which
  // would hide it.
  const RecoveryTargetVerdict verdict =
      kind == SaveKind::scanRecord
          ? CheckRecordTarget(place, m_ScanDiskModel, bytes, m_PathDiskLookup, m_FreeBytesLookup)
          : ::CheckRecoveryTarget(place, m_ScanDiskModel, bytes, m_PathDiskLookup, m_FreeBytesLookup);
  const std::optional<RecoveryTargetQuestion> question = QuestionOf(verdict, kind);
  if (!question) {
    start();
    return;
  }
  QStringList buttons;
  for (const char* key : ButtonKeysOf(*question)) buttons << Tr(key);
  const QString text = verdict == RecoveryTargetVerdict::NotReplaceable
                           ? TrFormat(question->textKey, {UnbrokenRun(QFileInfo(place).fileName()).toStdString()})
                           : Tr(question->textKey);
  Sheet(this, Tr("提示"), text, buttons,
        [start = std::move(start), chooseAgain = std::move(chooseAgain), question = *question](int response) {
          // Turns the response into the button's index: the second button answers 1001, which
          // gives 1, its place in the list of keys built above.
          const TargetAnswer answer = AnswerOf(question, response - kAlertFirstButtonReturn);
          if (answer == TargetAnswer::start)
            start();
          else if (answer == TargetAnswer::chooseAgain)
            chooseAgain();
        });
}

void NSScanFileView::StartRecovery(const QString& path, int64_t eSaveType) {
  // A folder typed in the chooser may not exist yet; made here, it is the run's, and goes with the
  // run's other folders when nothing is saved into it.
  std::vector<std::string> made;
  // Comes before the recovery window is made. On a failure m_RecvoeryFileWindow is still empty, so
  // the next attempt is not refused as a second recovery. The sheet has a single button, so its
  // response is not looked at and the chooser opens again.
  if (!MadeWithTheUsersRights(path.toStdString(), made)) {
    QPointer<NSScanFileView> self(this);
    Sheet(this, Tr("提示"), Tr("请检查恢复路径，是否支持文件恢复？"), {Tr("ReSelectBt")}, [self, eSaveType](int) {
      if (self) self->SelectRecoveryPath(eSaveType);
    });
    return;
  }
  NSRecvoeryFileWindow* recovery = RecvoeryFileWindow();
  // The checked files are read now, not when the button was pressed, so the run gets the selection
  // as it stands after the dialogs. The list of folders made above passes to the run.
  recovery->RecoveryFile(m_Manager->AllSelectFileList(), path, m_ScanDiskModel, eSaveType, std::move(made));
  recovery->Show(window());
}
