/*
 * Gives the preview windows their common frame: a panel, a status label that goes from loading to
 * loaded or failed, and the recover flow. ShowLoading raises m_Loading and may start the silence
 * timer; ShowLoaded, ShowFailure and closing end both. A subclass calls setPreview before
 * ShowLoading, which looks into the stored source. Answers from the source are posted to the main
 * queue and tested against a QPointer, since the window may be gone by then.
 */
#include "NSPreViewObject.h"

#include "LeftToRightRun.h"
#include "LocalizedText.h"
#include "MainQueue.h"
#include "NSAlert.h"
#include "NSFileRecoveryManager.h"
#include "NSLanguage.h"
#include "NSStringMyExtensions.h"
#include "NSTools.h"
#include "PlainText.h"
#include "RecoveryTargetPaths.h"
#include "UserFileDialog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFontMetrics>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <filesystem>

namespace {
constexpr int kTitleLimit = 45;
constexpr int kMargin = 10;
constexpr int kButtonHeight = 35;
// How often a loading window asks whether its disk answers.
constexpr int kSilenceQuestionMs = 1000;
}  // namespace

QString PreviewWindowTitle(const NSFileData& file) {
  // The size is joined on before the title is shortened, so the limit is applied to name and size
  // together. A file without a name gives just the size in brackets.
  const std::string title = ShownName(file.FileName().value_or("")) + "(" + MyExtensions::byte(file.FileSize()) + ")";
  return QString::fromStdString(MyExtensions::ShowLeng(title, kTitleLimit));
}

NSPreViewObject::NSPreViewObject(QWidget* parent) : QWidget(parent, Qt::Window) {
  setWindowFlags(Qt::Window | Qt::WindowCloseButtonHint | Qt::WindowTitleHint);
  setStyleSheet(QStringLiteral("NSPreViewObject { background: #eef3f7; }"));
  // A plain QWidget subclass paints its style sheet background only with this attribute.
  setAttribute(Qt::WA_StyledBackground);
  resize(720, 540);

  m_ContentView = new QFrame(this);
  // The object name ties the white background to this frame alone; an unnamed rule would also
  // reach the labels and views inside it.
  m_ContentView->setObjectName(QStringLiteral("PreviewPanel"));
  m_ContentView->setStyleSheet(QStringLiteral("#PreviewPanel { background: white; border-radius: 5px; }"));
  auto* panelLayout = new QVBoxLayout(m_ContentView);
  panelLayout->setContentsMargins(kMargin, kMargin, kMargin, kMargin);

  m_LoadingText = new QLabel(m_ContentView);
  // Failures a window tells may quote what the found file holds.
  KeepPlain(m_LoadingText);
  m_LoadingText->setAlignment(Qt::AlignCenter);
  m_LoadingText->setWordWrap(true);
  QFont font = m_LoadingText->font();
  font.setPointSize(20);
  m_LoadingText->setFont(font);

  m_SaveBt = new QPushButton(this);
  m_SaveBt->setStyleSheet(
      QStringLiteral("QPushButton { background: #2a8cf0; color: white; border-radius: 4px; font-size: 14px; }"));
  connect(m_SaveBt, &QPushButton::clicked, this, [this] { SaveFile(); });
  m_SilenceTimer = new QTimer(this);
  m_SilenceTimer->setInterval(kSilenceQuestionMs);
  connect(m_SilenceTimer, &QTimer::timeout, this, [this] { AskDiskSilence(); });
  // Comes last, because it sets the button's text and then places both the button and the panel,
  // which must exist by now.
  UpdateLanguage();
}

void NSPreViewObject::setPreview(NSFileDataPtr file, PreviewSource source) {
  m_PreviewFile = std::move(file);
  m_Source = std::move(source);
  if (m_PreviewFile) setWindowTitle(PreviewWindowTitle(*m_PreviewFile));
}

void NSPreViewObject::ShowLoading() {
  m_LoadingText->setText(Tr("Loading"));
  // ShowLoaded(true) leaves the label pale blue and ShowLoaded(false) leaves it hidden, so the
  // colour and the visibility are both set again.
  m_LoadingText->setStyleSheet(QStringLiteral("color: black;"));
  m_LoadingText->show();
  m_Loading = true;
  if (m_Source.diskSilent) m_SilenceTimer->start();
}

void NSPreViewObject::AskDiskSilence() {
  // A tick can find the loading over or the source unable to answer; the timer then stops itself.
  if (!m_Loading || !m_Source.diskSilent) {
    m_SilenceTimer->stop();
    return;
  }
  QPointer<NSPreViewObject> guard(this);
  m_Source.diskSilent([guard](bool silent) {
    PostToMainQueue([guard, silent] {
      // Loading may have ended between the question and its answer. The label then holds a failure
      // or the application's name, which must not be overwritten.
      if (!guard || !guard->m_Loading) return;
      guard->m_LoadingText->setText(silent ? Tr("ScanDiskNotAnswering") : Tr("Loading"));
    });
  });
}

void NSPreViewObject::ShowLoaded(bool keepLabel) {
  m_Loading = false;
  m_SilenceTimer->stop();
  if (!keepLabel) {
    // A hidden label must not still say the preview is loading.
    m_LoadingText->clear();
    m_LoadingText->hide();
    return;
  }
  m_LoadingText->setText(QCoreApplication::applicationName());
  m_LoadingText->setStyleSheet(QStringLiteral("color: rgba(118, 214, 255, 173);"));
  m_LoadingText->show();
}

// The label is shown again explicitly, since a window may have called ShowLoaded(false) just
// before, as the sound window does.
void NSPreViewObject::ShowFailure(const QString& text) {
  m_Loading = false;
  m_SilenceTimer->stop();
  m_LoadingText->setText(text);
  m_LoadingText->show();
}

FileUnansweredHandler NSPreViewObject::NoAnswerHandler() {
  // The pointer is taken while the window exists and tested only inside the posted task, where the
  // window may already be deleted.
  QPointer<NSPreViewObject> guard(this);
  return [guard] {
    PostToMainQueue([guard] {
      if (guard) guard->ShowFailure(Tr("PreviewNoAnswer"));
    });
  };
}

void NSPreViewObject::UpdateLanguage() {
  m_SaveBt->setText(Tr("RecoveryBt"));
  PlaceSaveBt();
}

void NSPreViewObject::PlaceSaveBt() {
  QFont font = m_SaveBt->font();
  font.setPixelSize(14);
  // The button grows with its translated text but is never under 100 pixels: a text of 60 gives
  // 80, raised to 100, and a text of 120 gives 140.
  const int width = std::max(100, QFontMetrics(font).horizontalAdvance(m_SaveBt->text()) + 20);
  const int y = height() - kMargin - kButtonHeight;
  const bool rightToLeft = NSLanguage::shareInstance().Direction() == 1;
  // In a 720 by 540 window y is 540 - 10 - 35 = 495. A button 100 wide starts at 610, or at 10
  // when the language runs right to left. The panel is then 700 by 475 from (10, 10) and ends at
  // 485, which leaves a margin of 10 above the button.
  m_SaveBt->setGeometry(rightToLeft ? kMargin : this->width() - kMargin - width, y, width, kButtonHeight);
  m_ContentView->setGeometry(kMargin, kMargin, this->width() - 2 * kMargin, y - 2 * kMargin);
}

void NSPreViewObject::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  PlaceSaveBt();
}

void NSPreViewObject::closeEvent(QCloseEvent* event) {
  // Loading is ended first, so that a late answer about the disk changes nothing. Clear may
  // already have run, because NSPreviewWindows::ClosePreView calls it before close(), so every
  // override must bear being called twice.
  m_Loading = false;
  m_SilenceTimer->stop();
  Clear();
  if (m_Source.callOff) m_Source.callOff();
  QWidget::closeEvent(event);
}

void NSPreViewObject::keyPressEvent(QKeyEvent* event) {
  // Escape together with a modifier goes on to the base class.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}

void NSPreViewObject::SaveFile() {
  // Three outcomes are kept apart: nullopt is a cancelled dialog and ends silently, an empty
  // string is an accepted dialog without a path and is told as an error, and anything else is the
  // folder.
  const std::optional<QString> folder =
      handlerChooseFolder ? handlerChooseFolder(this) : [this]() -> std::optional<QString> {
    // At the desktop user's home, also as root acting for that user (root's own is not theirs).
    UserFileDialog dialog(this, foundation::DesktopFileUser(),
                          QString::fromStdString(NSTools::shareInstance().HomePath()));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setLabelText(QFileDialog::Accept, Tr("保存"));
    ShowToTheUser(dialog, UserNewFolder::asTheUser);
    ShowLeftToRight(&dialog);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList chosen = dialog.selectedFiles();
    return chosen.isEmpty() ? QString() : chosen.first();
  }();
  if (!folder) return;
  if (folder->isEmpty()) {
    ShowMessage(Tr("恢复失败，获取保存路径失败"));
    return;
  }
  if (!TargetAccepted(*folder)) return;
  // The found name comes from the disk: it must stay one component inside the chosen folder.
  const std::optional<std::string> name =
      m_PreviewFile ? recovery_paths::SafeFileName(m_PreviewFile->FileName().value_or("")) : std::nullopt;
  // A name that cannot be made into one component, or a source that cannot recover, ends here with
  // the general failure text; nothing is sent.
  if (!name || !m_Source.recover) {
    ShowMessage(FailureText(std::nullopt));
    return;
  }
  // cleanPath drops a trailing slash and resolves dot components, so "/tmp/out/" is joined as
  // "/tmp/out".
  const std::string target = recovery_paths::JoinPath(QDir::cleanPath(*folder).toStdString(), *name);
  QPointer<NSPreViewObject> guard(this);
  m_Source.recover(target, [guard, target](const std::optional<std::string>& errorText) {
    PostToMainQueue([guard, target, errorText] {
      if (!guard) return;
      // An absent and an empty error text both mean success. The success message shows the whole
      // target path, the failure only its last component.
      const bool failed = errorText && !errorText->empty();
      guard->ShowMessage(failed
                             ? FailureText(errorText, std::filesystem::path(target).filename().string())
                             : TrFormat("SavePathTitle", {UnbrokenRun(ShownName(QString::fromStdString(target))).toStdString()}));
    });
  });
}

QString NSPreViewObject::FailureText(const std::optional<std::string>& failure, const std::string& name) {
  return Tr("文件恢复失败") + QStringLiteral("\n") +
         TrFormat(NSFileRecoveryManager::FailureReasonKey(failure), {ShownName(name)});
}

bool NSPreViewObject::TargetAccepted(const QString& folder) {
  // The scanned device, a read-only folder, too little room: found before anything is sent, and
  // told in the words and with the buttons of the recovery of the selected files.
  const std::optional<RecoveryTargetQuestion> question =
      m_Source.checkTarget ? QuestionOf(m_Source.checkTarget(folder)) : std::nullopt;
  if (!question) return true;
  QStringList buttons;
  for (const char* key : ButtonKeysOf(*question)) buttons << Tr(key);
  // Ask returns the first button's code plus an index, so subtracting that code gives the index
  // AnswerOf expects: 1001 becomes 1, while -1 for a closed alert becomes -1001 and matches no
  // button.
  const TargetAnswer answer = AnswerOf(*question, Ask(Tr(question->textKey), buttons) - kAlertFirstButtonReturn);
  if (answer == TargetAnswer::start) return true;
  if (answer == TargetAnswer::chooseAgain) {
    QPointer<NSPreViewObject> guard(this);
    // Choosing again is posted rather than called, so the present SaveFile ends on the false below
    // before a new one opens its dialog.
    PostToMainQueue([guard] {
      if (guard) guard->SaveFile();
    });
  }
  return false;
}

int NSPreViewObject::Ask(const QString& text, const QStringList& buttons) {
  if (handlerAsk) return handlerAsk(text, buttons);
  return RunModal(MakeAlert({Tr("提示"), text, buttons, QMessageBox::Information}, this));
}

void NSPreViewObject::ShowMessage(const QString& text) {
  if (handlerShowMessage) {
    handlerShowMessage(text);
    return;
  }
  QMessageBox box(QMessageBox::Information, QString(), QString(), QMessageBox::NoButton, this);
  box.setInformativeText(text);
  KeepPlain(&box);
  box.addButton(Tr("确定"), QMessageBox::AcceptRole);
  box.exec();
}
