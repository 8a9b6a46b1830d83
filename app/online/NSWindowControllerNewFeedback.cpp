/*
 * Runs a feedback form with a type, a text and pictures, and submits it in two chained requests.
 * SubmitBtEvent first fetches the server's time; its answer leads to PostFeedback, which signs and
 * posts the form, and ShowAnswer reports the outcome. SelectImageArr is the one record of the
 * chosen pictures, and the slot buttons are redrawn from it after each change. m_Sending spans
 * both requests and blocks a second submission. The request callbacks hold the controller through
 * a QPointer, since it may be gone when an answer arrives.
 */
#include "NSWindowControllerNewFeedback.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QImageReader>
#include <QPointer>
#include <cstring>

#include "FeedbackSubmission.h"
#include "LocalizedText.h"
#include "NamedImage.h"
#include "NSAlert.h"
#include "NSColorExternal.h"
#include "NSLanguage.h"
#include "NSTools.h"
#include "OnlineSettings.h"
#include "PickedFile.h"
#include "ProcessWide.h"
#include "ReplyValues.h"
#include "ShellFont.h"
#include "UserFileDialog.h"

namespace {

// The card measures 560 - 20 = 540 by 400 - 20 = 380, and the positions below are relative to it.
constexpr int kCardMargin = 10;
constexpr int kCardWidth = NSWindowControllerNewFeedback::kContentWidth - 2 * kCardMargin;
constexpr int kCardHeight = NSWindowControllerNewFeedback::kContentHeight - 2 * kCardMargin;
constexpr int kInset = 20;
constexpr int kTypeTop = 20;
constexpr int kTypeHeight = 30;
constexpr int kTextTop = 64;
constexpr int kTextHeight = 150;
constexpr int kPhotoTop = 230;
constexpr int kPhotoSize = 72;
constexpr int kPhotoGap = 16;
constexpr int kDeleteSize = 18;
constexpr int kSubmitWidth = 120;
constexpr int kSubmitHeight = 34;

QColor Accent() { return ColorHex("0889fa"); }

// Draws a type button filled when chosen and outlined otherwise, and keeps its checked state in
// step with the look.
void StyleType(NSButton* button, bool on) {
  button->setBackgroundColor(on ? Accent() : Qt::white);
  button->setBorder(1, Accent());
  button->setTextColor(on ? Qt::white : Accent());
  button->setChecked(on);
}

}  // namespace

NSWindowControllerNewFeedback& NSWindowControllerNewFeedback::shareInstance() {
  static ProcessWide<NSWindowControllerNewFeedback> shared;
  return shared.Get([] {
    // The server and the secret are copied into the controller when it is built; later changes to
    // the settings do not reach it.
    return std::make_unique<NSWindowControllerNewFeedback>(OnlineSettings::shared().FeedbackServer,
                                                           OnlineSettings::shared().FeedbackSecret);
  });
}

NSWindowControllerNewFeedback::NSWindowControllerNewFeedback(std::string feedbackServer, std::string secret)
    : pictureReader(foundation::DesktopFileUser()),
      m_FeedbackServer(std::move(feedbackServer)),
      m_Secret(std::move(secret)) {
  // The dialog reads pictureReader when it is opened, not here, so a reader replaced after
  // construction is used. A cancelled dialog gives an empty list, which AddPhoto1BtEvent takes as
  // nothing to do.
  choosePictures = [this] {
    UserFileDialog dialog(window(), pictureReader, QString::fromStdString(NSTools::shareInstance().HomePath()));
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setNameFilter(QStringLiteral("Images (*.jpg *.jpeg *.jpge *.png)"));
    ShowToTheUser(dialog);
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles() : QStringList();
  };
}

void NSWindowControllerNewFeedback::windowDidLoad() {
  ContentView = SetUpCardWindow(QSize(kContentWidth, kContentHeight), kCardMargin);
  // Three equal buttons with gaps of 10: (540 - 40 - 20) / 3 = 160, which puts them at 20, 190 and
  // 360.
  const int typeWidth = (kCardWidth - 2 * kInset - 2 * 10) / 3;
  int x = kInset;
  for (NSButton** type : {&SelectType1Bt, &SelectType2Bt, &SelectType3Bt}) {
    *type = new NSButton(ContentView);
    (*type)->setCheckable(true);
    (*type)->setCornerRadius(4);
    (*type)->setFont(SystemFontOfSize(13));
    (*type)->setGeometry(x, kTypeTop, typeWidth, kTypeHeight);
    x += typeWidth + 10;
  }
  connect(SelectType1Bt, &QAbstractButton::clicked, this, &NSWindowControllerNewFeedback::SelectType1BtEvent);
  connect(SelectType2Bt, &QAbstractButton::clicked, this, &NSWindowControllerNewFeedback::SelectType2BtEvent);
  connect(SelectType3Bt, &QAbstractButton::clicked, this, &NSWindowControllerNewFeedback::SelectType3BtEvent);

  ContentTextField = new QPlainTextEdit(ContentView);
  ContentTextField->setGeometry(kInset, kTextTop, kCardWidth - 2 * kInset, kTextHeight);
  ContentTextField->setFont(SystemFontOfSize(13));
  ContentTextField->setStyleSheet(
      QStringLiteral("QPlainTextEdit { background: #eef4f8; border: none; border-radius: 4px; }"));

  for (int slot = 0; slot < kMaxPictures; ++slot) {
    // Slots are 72 + 16 = 88 apart, so the five start at 20, 108, 196, 284 and 372, and the last
    // ends at 444, inside the card.
    const int left = kInset + slot * (kPhotoSize + kPhotoGap);
    auto* photo = CreateImage(QRect(left, kPhotoTop, kPhotoSize, kPhotoSize), QIcon(), ContentView);
    photo->setBorder(1, ColorHex("c7d7e4"));
    photo->setCornerRadius(4);
    photo->setIconSize(QSize(kPhotoSize - 4, kPhotoSize - 4));
    // The slot is captured by value, as the loop variable is gone by the time a button is clicked.
    connect(photo, &QAbstractButton::clicked, this, [this, slot] { AddPhoto1BtEvent(slot); });
    SelectPhotoBt[slot] = photo;
    auto* remove = new NSButton(ContentView);
    // The badge straddles the picture's top right corner: it starts 61 from the picture's left and
    // ends at 79, 7 past the edge, which the gap of 16 keeps clear of the next slot.
    remove->setGeometry(left + kPhotoSize - kDeleteSize / 2 - 2, kPhotoTop - kDeleteSize / 2 + 2, kDeleteSize,
                        kDeleteSize);
    remove->setBackgroundColor(ColorHex("e05a5a"));
    remove->setCornerRadius(kDeleteSize / 2.0);
    remove->setFont(SystemFontOfSize(11, true));
    remove->setTitle(QStringLiteral("×"));
    connect(remove, &QAbstractButton::clicked, this, [this, slot] { DeletePhotoBtEvent(slot); });
    DeletePhotoBt[slot] = remove;
  }

  SubmitBt = new NSButton(ContentView);
  SubmitBt->setBackgroundColor(Accent());
  SubmitBt->setCornerRadius(4);
  SubmitBt->setFont(SystemFontOfSize(14));
  SubmitBt->setGeometry(kCardWidth - kInset - kSubmitWidth, kCardHeight - 20 - kSubmitHeight, kSubmitWidth,
                        kSubmitHeight);
  connect(SubmitBt, &QAbstractButton::clicked, this, &NSWindowControllerNewFeedback::SubmitBtEvent);
  UpdateLanguage();
}

// The form is reset after each showing, so text and pictures from an earlier visit do not return.
void NSWindowControllerNewFeedback::Show(QWidget* sender) {
  showWindow(sender);
  InitData();
}

void NSWindowControllerNewFeedback::UpdateLanguage() {
  if (!isWindowLoaded()) return;
  window()->setTitle(Tr("意见反馈"));
  SelectType1Bt->setTitle(Tr("FeedbackTypeProblem"));
  SelectType2Bt->setTitle(Tr("FeedbackTypeSuggestion"));
  SelectType3Bt->setTitle(Tr("其他"));
  ContentTextField->setPlaceholderText(Tr("请输入您反馈问题"));
  // The title follows m_Sending, so changing the language during a submission does not make the
  // button look ready.
  SubmitBt->setTitle(Tr(m_Sending ? "FeedbackSending" : "提交"));
  SubmitBt->setTextColor(Qt::white);
  // Right-to-left languages read the row of types, the pictures and Submit from the right.
  const bool mirrored = NSLanguage::shareInstance().Direction() == 1;
  // Takes the left-to-right position and flips it when mirrored: the first type button goes from
  // 20 to 540 - 20 - 160 = 360. Each call starts from the unmirrored value, so switching languages
  // repeatedly does not shift anything.
  const auto place = [mirrored](QWidget* view, int left) {
    view->move(mirrored ? kCardWidth - left - view->width() : left, view->y());
  };
  const int typeWidth = SelectType1Bt->width();
  place(SelectType1Bt, kInset);
  place(SelectType2Bt, kInset + typeWidth + 10);
  place(SelectType3Bt, kInset + 2 * (typeWidth + 10));
  for (int slot = 0; slot < kMaxPictures; ++slot) {
    const int left = kInset + slot * (kPhotoSize + kPhotoGap);
    place(SelectPhotoBt[slot], left);
    place(DeletePhotoBt[slot], left + kPhotoSize - kDeleteSize / 2 - 2);
  }
  place(SubmitBt, kCardWidth - kInset - kSubmitWidth);
  window()->UpdateWindowsBt(NSLanguage::shareInstance().Direction());
}

void NSWindowControllerNewFeedback::InitData() {
  // The widgets used below exist only once the window is loaded, so it is asked for first.
  window();
  ContentTextField->clear();
  SelectType(SelectType1Bt, 1);
  SelectImageArr.clear();
  ClearPhotoSlots();
  for (NSButton* remove : DeletePhotoBt) remove->setTextColor(Qt::white);
  SubmitBt->setTextColor(Qt::white);
}

// Restyles all three buttons on every choice, which keeps exactly one of them checked even when
// the chosen one is clicked again. The id goes into both the token and the body of the post.
void NSWindowControllerNewFeedback::SelectType(NSButton* chosen, int32_t typeId) {
  for (NSButton* type : {SelectType1Bt, SelectType2Bt, SelectType3Bt}) StyleType(type, type == chosen);
  nSelectType = typeId;
}

// The ids sent are 1, 3 and 4; they do not follow the numbers of the buttons.
void NSWindowControllerNewFeedback::SelectType1BtEvent() { SelectType(SelectType1Bt, 1); }
void NSWindowControllerNewFeedback::SelectType2BtEvent() { SelectType(SelectType2Bt, 3); }
void NSWindowControllerNewFeedback::SelectType3BtEvent() { SelectType(SelectType3Bt, 4); }

// Returns the slots to the state of an empty form: one visible add button, no badges.
// ShowPhotoSlots builds on this state.
void NSWindowControllerNewFeedback::ClearPhotoSlots() {
  for (int slot = 0; slot < kMaxPictures; ++slot) {
    SelectPhotoBt[slot]->setImage(NamedImage("NSAddTemplate"));
    SelectPhotoBt[slot]->setVisible(slot == 0);
    DeletePhotoBt[slot]->hide();
  }
}

// Fills a slot for each picture and reveals the next one as the add button. With two pictures,
// slots 0 and 1 show them and slot 2 offers to add; with five there is no add button. It hides
// nothing, so after a removal ClearPhotoSlots has to run first.
void NSWindowControllerNewFeedback::ShowPhotoSlots() {
  for (qsizetype i = 0; i < SelectImageArr.size() && i < kMaxPictures; ++i) {
    SelectPhotoBt[i]->setImage(QIcon(QPixmap::fromImage(SelectImageArr[i])));
    SelectPhotoBt[i]->show();
    DeletePhotoBt[i]->show();
    // The badge overlaps the picture button, its sibling, and has to lie on top to be seen and
    // clicked.
    DeletePhotoBt[i]->raise();
    if (i < kMaxPictures - 1) SelectPhotoBt[i + 1]->show();
  }
}

// The slot must hold a picture; both callers check that. Later pictures move up: removing slot 0
// of three leaves the former slots 1 and 2 in 0 and 1.
void NSWindowControllerNewFeedback::RemovePhoto(int slot) {
  SelectImageArr.removeAt(slot);
  ClearPhotoSlots();
  ShowPhotoSlots();
}

void NSWindowControllerNewFeedback::AddPhoto1BtEvent(int slot) {
  if (slot < SelectImageArr.size()) {
    RemovePhoto(slot);
    return;
  }
  const QStringList chosen = choosePictures ? choosePictures() : QStringList();
  if (chosen.isEmpty()) return;
  // A selection that does not fit is refused as a whole rather than cut short. With three pictures
  // held and three chosen, 6 exceeds 5, and the message names the 2 still free.
  if (chosen.size() + SelectImageArr.size() > kMaxPictures) {
    ShowMessage(TrFormat("SelectPhotoNum", {static_cast<int64_t>(kMaxPictures - SelectImageArr.size())}));
    return;
  }
  QString refusal;  // the first picture refused before it was read
  // A refused file does not end the loop; the others are still added, and only the first refusal
  // is reported, after the slots are redrawn.
  for (const QString& path : chosen) {
    // Read with the user's rights, through the descriptor checked: a FIFO or a device is refused
    // at once rather than waited on by the window.
    const foundation::PickedFile picked(QFile::encodeName(path).toStdString(), pictureReader);
    if (!picked.ok()) {
      if (refusal.isEmpty())
        refusal = picked.notRegularFile() ? TrFormat("NotARegularFile", {QFileInfo(path).fileName().toStdString()})
                                          : TrFormat("RecordWhySystem", {std::string(std::strerror(picked.error()))});
      continue;
    }
    QFile file;
    // QFile reads through the descriptor held by picked and must not close it. It is declared
    // after picked and so is destroyed before it.
    if (!file.open(picked.fd(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) continue;
    QImageReader reader(&file);
    // Applies the orientation stored in the picture, so that photos taken sideways appear upright.
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    // A failed decode gives a null image, which is kept out of SelectImageArr because every entry
    // there takes up a slot and is posted.
    if (!image.isNull()) SelectImageArr.append(image);
  }
  ShowPhotoSlots();
  if (!refusal.isEmpty()) ShowMessage(refusal);
}

void NSWindowControllerNewFeedback::DeletePhotoBtEvent(int slot) {
  if (slot < SelectImageArr.size()) RemovePhoto(slot);
}

// Trailing slashes are dropped because the paths passed in begin with one. The number becomes the
// whole query: path "/time" with 1234 ends in "/time?1234".
QUrl NSWindowControllerNewFeedback::ServerUrl(const QString& path, int32_t random) const {
  QString address = QString::fromStdString(m_FeedbackServer);
  while (address.endsWith('/')) address.chop(1);
  return QUrl(address + path + "?" + QString::number(random));
}

void NSWindowControllerNewFeedback::SubmitBtEvent() {
  if (m_Sending) return;
  const std::string content = ContentTextField->toPlainText().toStdString();
  if (content.empty()) {
    ShowMessage(Tr("inputSuggest"));
    return;
  }
  // One number from this draw serves both requests of the submission.
  const int32_t random = feedback::getRandomNumber(1000, 9999);
  HttpRequest timeRequest;
  timeRequest.url = ServerUrl(QStringLiteral("/time"), random);
  timeRequest.timeoutMs = requestTimeoutMs;
  // Set before the request goes out, so another click returns at the check above. Each way the
  // submission can end has to clear it again, or Submit stays disabled.
  SetSending(true);
  QPointer<NSWindowControllerNewFeedback> self(this);
  // The text is captured by value: the user may go on editing while the time is fetched, and what
  // is posted is the text that was checked.
  SendRequest(timeRequest, [self, content, random](const HttpReply& time) {
    if (!self) return;
    // Without the server's time nothing can be signed; the form keeps what the user wrote.
    if (!time.data) {
      self->SetSending(false);
      self->ShowMessage(Tr("ErrNetworkLost"));
      return;
    }
    self->PostFeedback(content, random, time.data->toStdString());
  });
}

// The token is computed over the type and the server's time, and the body carries the same two
// values; they have to stay identical for the signature to match. Pictures are converted by
// imageTo1080 before they go into the body.
void NSWindowControllerNewFeedback::PostFeedback(const std::string& content, int32_t random,
                                                 const std::string& serverTime) {
  QList<QByteArray> pictures;
  for (const QImage& image : SelectImageArr) pictures.append(feedback::imageTo1080(image));
  HttpRequest post;
  post.url = ServerUrl(QStringLiteral("/order"), random);
  post.method = "POST";
  post.body =
      feedback::Body(nSelectType, content, serverTime, feedback::Token(nSelectType, serverTime, m_Secret), pictures);
  // The length is taken from the finished body, so the headers are set after it. The boundary
  // named here must be the one that separates the parts in the body.
  post.headers = {{"Content-Length", QByteArray::number(post.body.size())},
                  {"Content-Type", QByteArray("multipart/form-data; boundary=") + feedback::kBoundary}};
  post.timeoutMs = requestTimeoutMs;
  QPointer<NSWindowControllerNewFeedback> self(this);
  SendRequest(post, [self](const HttpReply& reply) {
    if (!self) return;
    self->SetSending(false);
    self->ShowAnswer(reply);
  });
}

// Success needs a JSON object whose "result" is not zero, the reverse of the usual zero for
// success. Otherwise the server's own "msg" is shown, and the form stays open with its contents.
void NSWindowControllerNewFeedback::ShowAnswer(const HttpReply& reply) {
  if (!reply.data) {
    ShowMessage(Tr("ErrNetworkLost"));
    return;
  }
  const auto json = ParseJsonFragment(*reply.data);
  const bool isObject = json && json->isObject();
  if (isObject && json->isMember("result") && IntegerValue((*json)["result"]) != 0) {
    QPointer<NSWindowControllerNewFeedback> self(this);
    // The sheet belongs to this window, so the window closes only once the user has dismissed the
    // message.
    ShowMessage(Tr("suggestOK"), [self] {
      if (self) self->window()->close();
    });
    return;
  }
  const std::string message = isObject && json->isMember("msg") ? TextValue((*json)["msg"]) : std::string();
  ShowMessage(QString::fromStdString(message));
}

void NSWindowControllerNewFeedback::SetSending(bool sending) {
  // The flag is stored even when no window is loaded; UpdateLanguage picks the title from it
  // later.
  m_Sending = sending;
  if (!isWindowLoaded()) return;
  SubmitBt->setEnabled(!sending);
  SubmitBt->setTitle(Tr(sending ? "FeedbackSending" : "提交"));
  SubmitBt->setTextColor(Qt::white);
}

void NSWindowControllerNewFeedback::ShowMessage(const QString& text, std::function<void()> dismissed) {
  NSAlertContent content;
  content.messageText = Tr("提示");
  content.informativeText = text;
  content.buttons = {Tr("确定")};
  content.style = QMessageBox::Information;
  BeginSheet(MakeAlert(content, window()), [dismissed](int) {
    if (dismissed) dismissed();
  });
}
