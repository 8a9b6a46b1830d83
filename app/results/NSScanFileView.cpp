#include "NSScanFileView.h"

#include "ConfigurationScanSettings.h"
#include "LocalizedFormat.h"
#include "MainQueue.h"
#include "NSDiskManager.h"
#include "NSFileListPreView.h"
#include "NSLanguage.h"
#include "NSRecvoeryFileWindow.h"
#include "NSResultTreePane.h"
#include "NSSheetAlert.h"
#include "NSTools.h"
#include "ScanProgressTexts.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>

namespace {

constexpr int kProgressHeight = 33;
constexpr int kNavHeight = 40;
constexpr int kPromptHeight = 25;
constexpr int kTreeWidth = 200;
// Trees are redrawn at most this often while records pour in.
constexpr int kTreeRefreshMs = 500;

QWidget* ColorView(QWidget* parent, const char* color) {
  auto* view = new QWidget(parent);
  view->setAttribute(Qt::WA_StyledBackground);
  view->setStyleSheet(QStringLiteral("background-color: #%1;").arg(color));
  return view;
}

void StyleSwitchButton(QPushButton* button, bool selected) {
  button->setStyleSheet(selected ? "QPushButton { background: white; color: #1f92ff; border: none; border-radius: 4px; }"
                                 : "QPushButton { background: transparent; color: rgb(120,120,120); border: none; }");
}

std::vector<std::string> Groups(const NSFileTypeKeyList& keys) {
  return keys ? *keys : std::vector<std::string>{};
}

}  // namespace

NSScanFileView::NSScanFileView(QWidget* parent, std::shared_ptr<NSPreViewFileListManager> manager)
    : QWidget(parent), m_Manager(std::move(manager)) {
  m_PathDiskLookup = [](const QString& path) { return NSDiskManager::shareInstance().PathGetDiskModel(path); };
  BuildProgressView();
  BuildNavView();
  BuildFilePreView();
  m_ScanAnimationView = new QWidget(this);
  m_ScanAnimationView->setAttribute(Qt::WA_StyledBackground);
  m_ScanAnimationView->setStyleSheet("background-color: white;");
  auto* animation = new QProgressBar(m_ScanAnimationView);
  animation->setRange(0, 0);
  animation->setFixedWidth(150);
  auto* animationLayout = new QVBoxLayout(m_ScanAnimationView);
  animationLayout->addWidget(animation, 0, Qt::AlignCenter);
  m_ScanAnimationView->hide();

  QPointer<NSScanFileView> self(this);
  m_Manager->setHandlerUpdateSelectInfo([self](uint64_t count, int64_t bytes) {
    PostToMainQueue([self, count, bytes] {
      if (self) self->ReportSelection(count, bytes);
    });
  });
  UpdateLanguage();
}

NSScanFileView::~NSScanFileView() {
  if (m_ScanDataManager) m_ScanDataManager->ClearData();
  m_Manager->setHandlerUpdateSelectInfo(nullptr);
  m_Manager->setHandlerFileListNewFile(nullptr);
}

void NSScanFileView::BuildProgressView() {
  m_ProgressView = ColorView(this, "ffffff");
  m_PrgressText = new QLabel(m_ProgressView);
  m_PrgressText->setStyleSheet("color: #1f92ff; font-size: 14px;");
  m_ScanTimeText = new QLabel(m_ProgressView);
  m_ScanTimeText->setAlignment(Qt::AlignCenter);
  m_ScanTimeText->setStyleSheet("font-size: 14px;");
  m_ProgressBackground = ColorView(m_ProgressView, "d0dee9");
  m_Progress = ColorView(m_ProgressView, "1f92ff");
  m_StopScanBt = new QPushButton(m_ProgressView);
  m_PauseScanBt = new QPushButton(m_ProgressView);
  connect(m_StopScanBt, &QPushButton::clicked, this, [this] { StopScanBtEvent(); });
  connect(m_PauseScanBt, &QPushButton::clicked, this, [this] { PauseScanBtEvent(); });
}

void NSScanFileView::BuildNavView() {
  m_NavView = ColorView(this, "ffffff");
  auto* layout = new QHBoxLayout(m_NavView);
  layout->setContentsMargins(0, 5, 0, 5);
  m_ListType = ColorView(m_NavView, "c9d5e2");
  auto* listLayout = new QHBoxLayout(m_ListType);
  listLayout->setContentsMargins(3, 2, 3, 2);
  listLayout->setSpacing(3);
  for (int mode = 0; mode < 3; ++mode) {
    m_ListButtons[mode] = new QPushButton(m_ListType);
    listLayout->addWidget(m_ListButtons[mode]);
    connect(m_ListButtons[mode], &QPushButton::clicked, this, [this, mode] { setListMode(mode); });
  }
  m_PreViewType = ColorView(m_NavView, "c9d5e2");
  auto* paneLayout = new QHBoxLayout(m_PreViewType);
  paneLayout->setContentsMargins(3, 2, 3, 2);
  paneLayout->setSpacing(3);
  m_PreViewModeBt = new QPushButton(m_PreViewType);
  m_ListViewModeBt = new QPushButton(m_PreViewType);
  m_PreViewModeBt->setFixedWidth(130);
  m_ListViewModeBt->setFixedWidth(130);
  // The thumbnail grid is not part of this build yet: its button stays visible, without action.
  m_PreViewModeBt->setEnabled(false);
  paneLayout->addWidget(m_PreViewModeBt);
  paneLayout->addWidget(m_ListViewModeBt);
  connect(m_ListViewModeBt, &QPushButton::clicked, this, [this] { setPreViewMode(1); });
  m_FilterBt = new QPushButton(m_NavView);
  m_FilterBt->setFixedSize(28, 28);
  m_FilterBt->setText(QStringLiteral("\u2630"));
  m_FilterBt->setEnabled(false);  // the filter window comes with its own issue
  m_SearchView = ColorView(m_NavView, "eef4f8");
  m_SearchView->setFixedSize(300, 30);
  auto* searchLayout = new QHBoxLayout(m_SearchView);
  searchLayout->setContentsMargins(5, 0, 5, 0);
  m_SearchInput = new QLineEdit(m_SearchView);
  m_SearchInput->setFrame(false);
  m_SearchInput->setStyleSheet("background: #eef4f8;");
  m_CloseSearchBt = new QPushButton(QStringLiteral("\u00d7"), m_SearchView);
  m_CloseSearchBt->setFixedSize(20, 20);
  m_CloseSearchBt->setFlat(true);
  m_CloseSearchBt->hide();
  searchLayout->addWidget(m_SearchInput);
  searchLayout->addWidget(m_CloseSearchBt);
  connect(m_SearchInput, &QLineEdit::returnPressed, this, [this] { SearchEvent(); });
  connect(m_CloseSearchBt, &QPushButton::clicked, this, [this] { CloseSearchBtEvent(); });
  layout->addWidget(m_ListType);
  layout->addStretch();
  layout->addWidget(m_PreViewType);
  layout->addStretch();
  layout->addWidget(m_SearchView);
  layout->addSpacing(10);
  layout->addWidget(m_FilterBt);
  auto* line = ColorView(m_NavView, "d0dee9");
  line->setGeometry(0, kNavHeight - 1, 4000, 1);
}

void NSScanFileView::BuildFilePreView() {
  m_FilePreView = new QSplitter(Qt::Horizontal, this);
  m_FilePreView->setChildrenCollapsible(true);
  m_FilePreView->setHandleWidth(1);
  m_TreePane = new NSResultTreePane(m_Manager, m_FilePreView);
  m_RightView = new QWidget(m_FilePreView);
  auto* right = new QVBoxLayout(m_RightView);
  right->setContentsMargins(0, 0, 0, 0);
  right->setSpacing(0);
  auto* panes = new QStackedWidget(m_RightView);
  m_FileThumbPreView = new QWidget(panes);
  m_FileListPreView = new NSFileListPreView(m_Manager, panes);
  panes->addWidget(m_FileThumbPreView);
  panes->addWidget(m_FileListPreView);
  panes->setCurrentWidget(m_FileListPreView);
  m_PromptView = ColorView(m_RightView, "ffffff");
  m_PromptView->setFixedHeight(kPromptHeight);
  auto* prompt = new QHBoxLayout(m_PromptView);
  prompt->setContentsMargins(5, 0, 5, 0);
  m_PromptDiskInfo = new QLabel(m_PromptView);
  m_PromptOtheTitle = new QLabel(m_PromptView);
  m_PromptOtheTitle->setStyleSheet("color: #1f92ff;");
  m_PromptOtheTitle->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  m_SwitchDepthBt = new QPushButton(m_PromptView);
  m_SwitchDepthBt->setStyleSheet("QPushButton { background: #15adfb; color: white; border: none; padding: 2px 10px; }");
  m_SwitchDepthBt->hide();
  prompt->addWidget(m_PromptDiskInfo, 1);
  prompt->addWidget(m_PromptOtheTitle, 1);
  prompt->addWidget(m_SwitchDepthBt);
  right->addWidget(panes, 1);
  right->addWidget(m_PromptView);
  m_FilePreView->addWidget(m_TreePane);
  m_FilePreView->addWidget(m_RightView);
  m_FilePreView->setStretchFactor(1, 1);
  m_FilePreView->setSizes({kTreeWidth, 800});
  connect(m_SwitchDepthBt, &QPushButton::clicked, this, [this] { SwitchDepthBtEvent(); });

  QPointer<NSScanFileView> self(this);
  m_TreePane->handlerPreviewFileList = [self](int mode, const std::shared_ptr<NSTreeListNode>& node) {
    if (self) self->ShowNode(mode, node);
  };
  m_TreePane->handlerSelectChanged = [self] {
    if (self) self->m_FileListPreView->RefreshData();
  };
  m_FileListPreView->handlerSelectChanged = [self](const NSFileDataPtr&) {
    if (self) self->m_TreePane->RefreshData();
  };
  m_FileListPreView->handlerSort = [self](const std::string& identifier) {
    if (self) self->SortBy(identifier);
  };
  setListMode(0);
  setPreViewMode(1);
}

void NSScanFileView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  LayoutPass();
}

void NSScanFileView::LayoutPass() {
  const int w = width();
  const bool rightToLeft = NSLanguage::shareInstance().Direction() == 1;
  int top = 0;
  if (!m_ProgressView->isHidden()) {
    m_ProgressView->setGeometry(0, 0, w, kProgressHeight);
    const double fill = m_fProgressMax > 0 ? w * m_fProgress / m_fProgressMax : 0;
    const int barWidth = std::clamp(static_cast<int>(fill), 0, w);
    m_Progress->setGeometry(rightToLeft ? w - barWidth : 0, kProgressHeight - 5, barWidth, 5);
    m_ProgressBackground->setGeometry(0, kProgressHeight - 1, w, 1);
    m_ScanTimeText->setGeometry((w - 350) / 2, 6, 350, 18);
    m_PrgressText->setGeometry(rightToLeft ? w - 310 : 10, 6, 300, 18);
    m_PrgressText->setAlignment((rightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    m_StopScanBt->setGeometry(rightToLeft ? 10 : w - 70, 3, 60, 26);
    m_PauseScanBt->setGeometry(rightToLeft ? 80 : w - 140, 3, 60, 26);
    top = kProgressHeight;
  }
  m_NavView->setGeometry(0, top, w, kNavHeight);
  m_FilePreView->setGeometry(0, top + kNavHeight, w, std::max(0, height() - top - kNavHeight));
  m_ScanAnimationView->setGeometry(0, top, w, std::max(0, height() - top));
  setLayoutDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
}

void NSScanFileView::ShowProgressView() {
  m_ProgressView->show();
  m_fProgress = 0;
  LayoutPass();
}

void NSScanFileView::HiddenProgressView() {
  m_ProgressView->hide();
  LayoutPass();
  m_ScanAnimationView->hide();
}

QString NSScanFileView::ProgressFormat() const {
  return Tr(m_ScanMode == EScanModeDeep ? "深度扫描进度：%.02f%@" : "ScanProgressText");
}

// ---- Scan driver ----

std::shared_ptr<NSScanDataManager> NSScanFileView::ScanDataManager() {
  if (m_ScanDataManager) return m_ScanDataManager;
  m_ScanDataManager = NSScanDataManager::Create(ConfigurationScanSettings());
  const NSScanDataManager* client = m_ScanDataManager.get();
  QPointer<NSScanFileView> self(this);
  m_ScanDataManager->setHandlerScanProgress([self, client](int64_t, int64_t, float percent, float maximum) {
    PostToMainQueue([self, client, percent, maximum] {
      if (self) self->OnProgress(client, percent, maximum);
    });
  });
  m_ScanDataManager->setHandlerScanRefresh([self, client] {
    PostToMainQueue([self, client] {
      if (!self || self->m_ScanDataManager.get() != client) return;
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

void NSScanFileView::OnProgress(const NSScanDataManager* client, double percent, double maximum) {
  if (m_ScanDataManager.get() != client) return;  // a dropped client reports nothing more
  m_fProgress = percent;
  m_fProgressMax = maximum;
  m_PrgressText->setText(QString::fromStdString(ScanProgressText(ProgressFormat().toStdString(), percent, maximum)));
  LayoutPass();
}

void NSScanFileView::OnComplete(const NSScanDataManager* client, const std::optional<std::string>& errorText) {
  if (m_ScanDataManager.get() != client) return;
  if (errorText && !errorText->empty())
    ShowSheet(this, QString(), QString::fromStdString(*errorText), {Tr("确定")});
  RefreshScanData();
  ScanEnd();
  ReportFileNum();
}

void NSScanFileView::ReportFileNum() {
  if (handlerScanFileNum)
    handlerScanFileNum(m_ScanDataManager ? static_cast<uint64_t>(m_ScanDataManager->AllFileNum()) : 0);
}

void NSScanFileView::ReportSelection(uint64_t count, int64_t bytes) {
  if (handlerSelectFileNum) handlerSelectFileNum(count, static_cast<uint64_t>(std::max<int64_t>(bytes, 0)));
}

void NSScanFileView::InitData() {
  m_fProgress = m_fProgressMax = 0;
  m_ScanTimeSeconds = 0;
  m_isSaveScan = false;
  ShowProgressView();
  m_PrgressText->setText(QString::fromStdString(ScanProgressText(ProgressFormat().toStdString(), 0, 0)));
  m_ScanTimeText->setText(QString::fromStdString(ScanCountdownText(TrText("ScanTimeText2"), 0)));
  m_PauseScanBt->setText(Tr("PauseScanBt"));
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
  UpdateDiskInfo();
}

void NSScanFileView::UpdateDiskInfo() {
  if (!m_ScanDiskModel) return;
  DiskCaptionParts parts;
  parts.name = m_ScanDiskModel->Name().toStdString();
  parts.kind = m_ScanDiskModel->DAVolumeKind().toStdString();
  parts.freeSize = m_ScanDiskModel->GetFreeSize().toStdString();
  parts.allSize = m_ScanDiskModel->GetAllSize().toStdString();
  parts.physicalDiskText = TrText("物理磁盘");
  m_PromptDiskInfo->setText(
      QString::fromStdString(DiskCaption(parts, NSLanguage::shareInstance().Direction() == 1)));
}

void NSScanFileView::StartScan(const NSDiskModelPtr& disk, const NSFileTypeKeyList& scanFileType, int64_t mode) {
  // A page that still follows an earlier scan starts from a clean model.
  if (m_ScanDataManager) {
    m_ScanDataManager->ClearData();
    m_ScanDataManager.reset();
    m_Manager->ClearData();
    m_TreePane->ClearData();
    m_FileListPreView->ClearData();
  }
  m_ScanMode = mode;
  InitData();
  SetScanDiskInfo(disk);
  m_ListType->show();
  m_ScanAnimationView->show();
  m_ScanAnimationView->raise();
  m_SwitchDepthBt->hide();
  m_ScanFileType = scanFileType;
  m_PrgressText->setText(QString::fromStdString(ScanProgressText(ProgressFormat().toStdString(), 0, 0)));
}

void NSScanFileView::DeleteScanFile(const NSDiskModelPtr& disk, const NSFileTypeKeyList& scanFileType) {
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
  if (!disk) return;
  StartScan(disk, scanFileType, EScanModeDeep);
  ScanDataManager()->DeepScan(disk->DAMediaBSDName().toStdString(), disk->GetRootDir().toStdString(),
                              disk->DAMediaBlockSize().value_or(512), Groups(scanFileType),
                              static_cast<int64_t>(startPoint), static_cast<int64_t>(endPoint));
}

void NSScanFileView::InputScanFile(const NSDiskModelPtr& disk, const NSFileTypeKeyList& scanFileType,
                                   uint64_t scanPoint, uint64_t startPoint, uint64_t endPoint, NSFileList allFileList,
                                   NSResultTrees::TypeRoots typeList, NSResultTrees::PathRoots pathList,
                                   NSResultTrees::TimeRoots timeList, int64_t scanMode) {
  if (!disk) return;
  StartScan(disk, scanFileType, scanMode);
  m_isSaveScan = true;
  NSDeepScanBlockSizes sizes = NSScanDataManager::DeepScanBlockSizes(disk->DAMediaBlockSize().value_or(512));
  ScanDataManager()->InputScanFile(disk->DAMediaBSDName().toStdString(), disk->GetRootDir().toStdString(),
                                   sizes.ReadBlockSize, sizes.ScanBlockSize, Groups(scanFileType),
                                   static_cast<int64_t>(scanPoint), static_cast<int64_t>(startPoint),
                                   static_cast<int64_t>(endPoint), std::move(allFileList), std::move(typeList),
                                   std::move(pathList), std::move(timeList));
}

void NSScanFileView::RefreshScanData() {
  if (m_RefreshPending) return;
  m_RefreshPending = true;
  QPointer<NSScanFileView> self(this);
  QTimer::singleShot(m_TreePane->hasRows() ? kTreeRefreshMs : 0, this, [self] {
    if (!self) return;
    self->m_RefreshPending = false;
    if (!self->m_ScanDataManager) return;
    self->m_TreePane->setTreeData(self->m_ScanDataManager->TypeList(), self->m_ScanDataManager->PathList(),
                                  self->m_ScanDataManager->TimeList());
    if (!self->m_ScanAnimationView->isHidden() && self->m_TreePane->hasRows()) self->m_ScanAnimationView->hide();
  });
}

void NSScanFileView::ScanCountdownTimeEvent() {
  if (m_ScanDataManager && m_ScanDataManager->isPause()) return;
  ++m_ScanTimeSeconds;
  const int32_t estimate = ScanRemainingSeconds(m_ScanTimeSeconds, m_fProgress, m_fProgressMax);
  m_ScanTimeText->setText(QString::fromStdString(ScanCountdownText(TrText("ScanTimeText2"), estimate)));
}

void NSScanFileView::StopCountdown() {
  if (!m_ScanCountdownTimer) return;
  m_ScanCountdownTimer->stop();
  m_ScanCountdownTimer->deleteLater();
  m_ScanCountdownTimer = nullptr;
}

void NSScanFileView::ScanEnd() {
  if (m_ScanMode != EScanModeDeep) m_SwitchDepthBt->show();
  StopCountdown();
  if (handlerScanEnd) handlerScanEnd();
  HiddenProgressView();
}

bool NSScanFileView::isScanning() const {
  return m_ScanDataManager && !m_ScanDataManager->isPause() && !m_ScanDataManager->isStop() &&
         !m_ScanDataManager->isComplete();
}

void NSScanFileView::StopScanBtEvent() {
  QPointer<NSScanFileView> self(this);
  ShowSheet(this, QString(), Tr("GoHomeWhenScanning"), {Tr("停止"), Tr("取消")}, [self](int choice) {
    if (!self || choice != 0) return;
    if (self->m_ScanDataManager) self->m_ScanDataManager->setIsStop(true);
    self->HiddenProgressView();
  });
}

void NSScanFileView::PauseScanBtEvent() {
  std::shared_ptr<NSScanDataManager> client = ScanDataManager();
  if (client->isPause() && m_RecvoeryFileWindow) {
    QMessageBox::warning(window(), QString(), Tr("文件正在恢复中，不支持处理"));
    return;
  }
  client->setIsPause(!client->isPause());
  m_PauseScanBt->setText(Tr(client->isPause() ? "StartScanBt" : "PauseScanBt"));
}

void NSScanFileView::SwitchDepthBtEvent() {
  QPointer<NSScanFileView> self(this);
  ShowSheet(this, Tr("提示"), Tr("您是否要切换到深度扫描，深度扫描能找到更多文件，但需要更多时间扫描。"),
            {Tr("确定"), Tr("取消")}, [self](int choice) {
              if (!self || choice != 0) return;
              NSDiskModelPtr disk = self->m_ScanDiskModel;
              NSFileTypeKeyList types = self->m_ScanFileType;
              self->ResetSearchAndFilter();
              self->DeepScanDisk(disk, types, 0, 0);
              if (self->handlerChangesScanType) self->handlerChangesScanType();
            });
}

bool NSScanFileView::isBackHome() const {
  return !m_ScanDataManager || m_ScanDataManager->AllFileNum() < 1 || m_isSaveScan;
}

void NSScanFileView::ResetSearchAndFilter() {
  m_SearchInput->clear();
  m_SearchStr.clear();
  m_CloseSearchBt->hide();
}

void NSScanFileView::ClearData() {
  m_Manager->ClearData();
  if (m_ScanDataManager) {
    m_ScanDataManager->ClearData();
    m_ScanDataManager->setIsStop(true);
  }
  m_TreePane->ClearData();
  m_FileListPreView->ClearData();
  ResetSearchAndFilter();
  m_ScanDiskModel.reset();
  m_ScanDataManager.reset();
  // The dropped client's completion no longer reaches the page: end the scan here.
  StopCountdown();
  HiddenProgressView();
  m_PromptDiskInfo->clear();
}

void NSScanFileView::SaveScanData(std::function<void()>) {
  // Scan-record export is not part of this build: nothing is written, as after a cancel.
  std::fprintf(stderr, "【日志】[扫描记录] 导出扫描记录尚不可用\n");
}

// ---- Navigation ----

void NSScanFileView::setListMode(int64_t mode) {
  if (mode < 0 || mode > 2) mode = 0;
  m_ListMode = mode;
  for (int each = 0; each < 3; ++each) StyleSwitchButton(m_ListButtons[each], each == mode);
  m_TreePane->setListMode(mode);
}

void NSScanFileView::setPreViewMode(int64_t mode) {
  // Only the table exists in this build; the grid button stays unselected.
  m_PreViewMode = 1;
  (void)mode;
  StyleSwitchButton(m_PreViewModeBt, false);
  StyleSwitchButton(m_ListViewModeBt, true);
}

void NSScanFileView::ShowNode(int mode, const std::shared_ptr<NSTreeListNode>& node) {
  RunShownListChange([mode, node](NSPreViewFileListManager& manager) {
    if (mode == NSResultTreePane::ByType) manager.SetSelectTypeNode(node);
    else if (mode == NSResultTreePane::ByPath) manager.SetSelectPathNode(node);
    else manager.SetSelectTimeNode(node);
  });
}

void NSScanFileView::RunShownListChange(std::function<void(NSPreViewFileListManager&)> change) {
  QPointer<NSScanFileView> self(this);
  std::shared_ptr<NSPreViewFileListManager> manager = m_Manager;
  QThreadPool::globalInstance()->start([self, manager, change = std::move(change)] {
    change(*manager);
    PostToMainQueue([self] {
      if (self) self->RefreshPanes();
    });
  });
}

void NSScanFileView::RefreshPanes() {
  m_FileListPreView->RefreshData();
  m_FileListPreView->CheckAllSelectState();
}

void NSScanFileView::SearchEvent() {
  m_SearchStr = m_SearchInput->text().toStdString();
  m_CloseSearchBt->setVisible(!m_SearchStr.empty());
  std::string text = m_SearchStr;
  RunShownListChange([text](NSPreViewFileListManager& manager) { manager.SetSearch(text); });
}

void NSScanFileView::CloseSearchBtEvent() {
  m_SearchInput->clear();
  SearchEvent();
}

void NSScanFileView::SortBy(const std::string& identifier) {
  RunShownListChange([identifier](NSPreViewFileListManager& manager) {
    struct Codes { const char* column; ResultSortOrder first, second; };
    static constexpr Codes kCodes[] = {
        {"FileName", 1, 2}, {"FileSize", 3, 4}, {"FilePath", 7, 8}, {"FileModifyTime", 9, 10}};
    ResultSortOrder code = 1;
    for (const Codes& each : kCodes)
      if (identifier == each.column) code = manager.eSort() == each.first ? each.second : each.first;
    manager.setESort(code);
  });
}

void NSScanFileView::UpdateLanguage() {
  static const char* const kListKeys[] = {"TypeBt", "PathBt", "TimeBt"};
  // All three list-type buttons are as wide as the longest title plus 20.
  int widest = 0;
  for (int mode = 0; mode < 3; ++mode) {
    m_ListButtons[mode]->setText(Tr(kListKeys[mode]));
    widest = std::max(widest, m_ListButtons[mode]->fontMetrics().horizontalAdvance(m_ListButtons[mode]->text()));
  }
  for (QPushButton* button : m_ListButtons) button->setFixedSize(widest + 20, 25);
  m_PreViewModeBt->setText(Tr("PreviewMode"));
  m_ListViewModeBt->setText(Tr("ListMode"));
  m_PromptOtheTitle->setText(Tr("PreviewPrompt"));
  m_SwitchDepthBt->setText(Tr("SwitchDeepScanBt"));
  m_SearchInput->setPlaceholderText(Tr("此处可以过滤文件名"));
  m_StopScanBt->setText(Tr("停止"));
  m_PauseScanBt->setText(Tr(m_ScanDataManager && m_ScanDataManager->isPause() ? "StartScanBt" : "PauseScanBt"));
  m_PrgressText->setText(
      QString::fromStdString(ScanProgressText(ProgressFormat().toStdString(), m_fProgress, m_fProgressMax)));
  m_FileListPreView->UpdateLanguage();
  m_TreePane->RefreshData();
  if (m_RecvoeryFileWindow) m_RecvoeryFileWindow->UpdateLanguage();
  LayoutPass();
  UpdateDiskInfo();
}

// ---- Recovery flow ----

NSRecvoeryFileWindow* NSScanFileView::RecvoeryFileWindow() {
  if (m_RecvoeryFileWindow) return m_RecvoeryFileWindow;
  m_RecvoeryFileWindow = new NSRecvoeryFileWindow(window());
  QPointer<NSScanFileView> self(this);
  NSRecvoeryFileWindow* created = m_RecvoeryFileWindow;
  created->handlerClose = [self, created] {
    // The window runs this handler and goes away on a later turn of the main queue.
    created->handlerFinished = nullptr;
    created->deleteLater();
    if (self && self->m_RecvoeryFileWindow == created) self->m_RecvoeryFileWindow = nullptr;
  };
  return m_RecvoeryFileWindow;
}

void NSScanFileView::RecoveryFile() {
  if (m_RecvoeryFileWindow) {
    QMessageBox::warning(window(), QString(), Tr("文件正在恢复中，不支持处理"));
    return;
  }
  if (m_Manager->AllSelectFileNum() == 0) {
    ShowSheet(this, QString(), Tr("NoSelectFile"), {Tr("确定")});
    return;
  }
  if (isScanning()) {
    QPointer<NSScanFileView> self(this);
    ShowSheet(this, QString(), Tr("RecoverWhenScanning"), {Tr("确定"), Tr("取消")}, [self](int choice) {
      if (!self || choice != 0) return;
      if (self->m_ScanDataManager) self->m_ScanDataManager->setIsPause(true);
      self->m_PauseScanBt->setText(Tr("StartScanBt"));
      self->RecoveryFile();
    });
    return;
  }
  ShowRecovery();
}

void NSScanFileView::ShowRecovery() {
  auto* alert = new QMessageBox(QMessageBox::Information, Tr("AppName"),
                                QString(), QMessageBox::NoButton, window());
  alert->setAttribute(Qt::WA_DeleteOnClose);
  alert->setInformativeText(TrFormat("CreateChildFileTitle", {static_cast<int64_t>(m_Manager->AllSelectFileNum())}));
  QAbstractButton* ok = alert->addButton(Tr("确定"), QMessageBox::AcceptRole);
  alert->addButton(Tr("取消"), QMessageBox::RejectRole);
  auto* box = new QCheckBox(Tr(m_ScanMode == EScanModeDeep ? "isCreateChildFileBt" : "为每个文件创建对应的路径"));
  box->setStyleSheet("color: rgb(0, 136, 211);");
  box->setChecked(true);
  alert->setCheckBox(box);
  alert->setWindowModality(Qt::WindowModal);
  QPointer<NSScanFileView> self(this);
  connect(alert, &QMessageBox::finished, this, [self, alert, ok, box] {
    if (!self || alert->clickedButton() != ok) return;
    const bool keepFolders = box->isChecked();
    const int64_t layout = !keepFolders ? ESaveTypeFolder : self->m_ScanMode == EScanModeDeep ? ESaveTypeKind
                                                                                               : ESaveTypePath;
    PostToMainQueue([self, layout] {
      if (self) self->SelectRecoveryPath(layout);
    });
  });
  alert->open();
}

void NSScanFileView::SelectRecoveryPath(int64_t eSaveType) {
  auto* dialog = new QFileDialog(window(), QString(), QString::fromStdString(NSTools::shareInstance().DesktopPath()));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setFileMode(QFileDialog::Directory);
  dialog->setOption(QFileDialog::ShowDirsOnly);
  dialog->setLabelText(QFileDialog::Accept, Tr("保存"));
  dialog->setWindowModality(Qt::WindowModal);
  QPointer<NSScanFileView> self(this);
  connect(dialog, &QFileDialog::fileSelected, this, [self, eSaveType](const QString& path) {
    PostToMainQueue([self, path, eSaveType] {
      if (self) self->CheckRecoveryTarget(path, eSaveType);
    });
  });
  dialog->open();
}

void NSScanFileView::CheckRecoveryTarget(const QString& chosenPath, int64_t eSaveType) {
  const QString path = RewriteRootHomePath(chosenPath, QString::fromStdString(NSTools::shareInstance().HomePath()));
  const RecoveryTargetVerdict verdict = ::CheckRecoveryTarget(
      path, m_ScanDiskModel, static_cast<uint64_t>(m_Manager->SelectFileSize()), m_PathDiskLookup);
  QPointer<NSScanFileView> self(this);
  auto again = [self, eSaveType](int) {
    if (self) self->SelectRecoveryPath(eSaveType);
  };
  auto againOrGo = [self, path, eSaveType](int choice) {
    if (!self) return;
    if (choice == 0) self->SelectRecoveryPath(eSaveType);
    else if (choice == 1) self->StartRecovery(path, eSaveType);
  };
  switch (verdict) {
    case RecoveryTargetVerdict::Start:
      StartRecovery(path, eSaveType);
      return;
    case RecoveryTargetVerdict::NoVolume:
      ShowSheet(this, Tr("提示"), Tr("请检查恢复路径，是否支持文件恢复？"), {Tr("ReSelectBt"), Tr("ContinueBt")},
                againOrGo);
      return;
    case RecoveryTargetVerdict::ScannedVolume:
      ShowSheet(this, Tr("提示"), Tr("RecoverToScannedDisk"), {Tr("ReSelectBt")}, again);
      return;
    case RecoveryTargetVerdict::Ntfs:
      ShowSheet(this, Tr("提示"), Tr("NtfsNotWrite"), {Tr("ReSelectBt")}, again);
      return;
    case RecoveryTargetVerdict::NoSpace:
      ShowSheet(this, Tr("提示"), Tr("恢复的磁盘空间不足，请选择足够空间进行恢复"),
                {Tr("ReSelectBt"), Tr("ContinueBt")}, againOrGo);
      return;
  }
}

void NSScanFileView::StartRecovery(const QString& path, int64_t eSaveType) {
  NSRecvoeryFileWindow* recovery = RecvoeryFileWindow();
  recovery->RecoveryFile(m_Manager->AllSelectFileList(), path, m_ScanDiskModel, eSaveType);
  recovery->Show(window());
}
