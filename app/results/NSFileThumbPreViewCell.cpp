/*
 * Shows one file at a time as a thumbnail, a text or a type icon above a check box, and fetches
 * the thumbnail off the main thread. setFileData binds a file under a new number, and
 * LoadingThumbnails sends a request carrying that number through the shared client on the
 * thumbnail pool. The answer is decoded in a second pool task, then posted to the main queue,
 * where Reply records what was learnt in the file and updates the tile if the number still
 * matches. The pool tasks work on copies taken at the start and follow the guarded tile pointer
 * only once back on the main queue.
 */
#include "NSFileThumbPreViewCell.h"

#include "FileTypeIcon.h"
#include "LocalizedText.h"
#include "MainQueue.h"
#include "NSColorExternal.h"
#include "NSFilePreviewFormat.h"
#include "NSLanguage.h"
#include "NSStringMyExtensions.h"
#include "NSViewColor.h"
#include "PlainText.h"
#include "PreviewPicture.h"
#include "ShellFont.h"
#include "ThumbnailPool.h"

#include <QCheckBox>
#include <QEvent>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>

#include <mutex>

namespace {

// With a side of 120 the thumbnail area is 120 x 90, and the check box runs from y = 98 to 113,
// leaving 7 below it.
constexpr int kAreaBottom = 30;
constexpr int kNameHeight = 15;
constexpr int kNameBottom = 7;
constexpr int kIconSide = 64;

// Decoded by a tile's reader, once, at the tile's size (of a PDF, its first page); a null picture
// when the data are no picture.
FittedPicture DecodeThumb(const std::optional<PreviewBytes>& data, const NSFileData& file,
                          std::chrono::milliseconds wait) {
  if (!data) return {};
  return DecodePictureToFit(*data, QSize(NSFileThumbPreViewCell::kThumbWidth, NSFileThumbPreViewCell::kThumbHeight),
                            wait, file.FileSize(), PictureShownIn::tile);
}

}  // namespace

// The tile's thumbnail client, made by the first request on a worker thread.
struct NSFileThumbPreViewCell::Client {
  // Held by shared pointer, so a request under way keeps its client when the tile is destroyed or
  // given another maker.
  ThumbnailRequestMaker maker;
  std::mutex mutex;
  ThumbnailRequest request;

  // The lock stays held while the maker runs, so two workers arriving together get the same
  // request function. If the maker returns an empty one, the next call tries again.
  ThumbnailRequest Get() {
    std::lock_guard lock(mutex);
    if (!request && maker) request = maker();
    return request;
  }
};

NSFileThumbPreViewCell::NSFileThumbPreViewCell(ThumbnailRequestMaker maker, QWidget* parent)
    : QWidget(parent), m_Client(std::make_shared<Client>()), m_DecodeWait(kTileDecodeWait) {
  m_Client->maker = std::move(maker);
  setFixedSize(kSide, kSide);
  m_ThumbPreView = new NSViewColor(this);
  m_ThumbPreView->setBackgroundColor(ColorHex("eff4f8"));
  m_ThumbPreView->setCornerRadius(2);
  m_ThumbPreView->setGeometry(0, 0, kSide, kSide - kAreaBottom);
  // The area has no click signal of its own here; eventFilter picks up its mouse presses.
  m_ThumbPreView->installEventFilter(this);
  m_ThumbImageView = new QLabel(m_ThumbPreView);
  m_ThumbImageView->setAlignment(Qt::AlignCenter);
  m_ThumbImageView->setGeometry((kSide - kThumbWidth) / 2, (m_ThumbPreView->height() - kThumbHeight) / 2, kThumbWidth,
                                kThumbHeight);
  // Lets a press on the picture reach the area beneath, where the event filter is installed; the
  // text label needs the same.
  m_ThumbImageView->setAttribute(Qt::WA_TransparentForMouseEvents);
  m_ThumbTextView = new QLabel(m_ThumbPreView);
  m_ThumbTextView->setFont(SystemFontOfSize(10));
  KeepPlain(m_ThumbTextView);  // a found text
  m_ThumbTextView->setWordWrap(true);
  m_ThumbTextView->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  m_ThumbTextView->setContentsMargins(4, 4, 4, 4);
  m_ThumbTextView->setGeometry(m_ThumbPreView->rect());
  m_ThumbTextView->setAttribute(Qt::WA_TransparentForMouseEvents);
  m_ThumbTextView->hide();
  m_FileNameBt = new QCheckBox(this);
  m_FileNameBt->setGeometry(0, kSide - kNameBottom - kNameHeight, kSide, kNameHeight);
  m_FileNameBt->setFont(SystemFontOfSize(11));
  // Qt emits clicked for the user's action but not for setChecked, so SetSelectState can follow
  // the model without reporting back through handlerSelect.
  connect(m_FileNameBt, &QCheckBox::clicked, this, [this](bool checked) {
    if (handlerSelect && m_FileData) handlerSelect(m_FileData, checked);
  });
}

NSFileThumbPreViewCell::~NSFileThumbPreViewCell() = default;

void NSFileThumbPreViewCell::setRequestMaker(ThumbnailRequestMaker maker) {
  // A request in flight keeps the client it was sent with.
  m_Client = std::make_shared<Client>();
  m_Client->maker = std::move(maker);
}

// A null file leaves the tile as it was, with its old file and binding.
void NSFileThumbPreViewCell::setFileData(const NSFileDataPtr& file, bool checked) {
  if (!file) return;
  m_FileData = file;
  // Counts up even when the same file is bound again, so replies to earlier bindings can be told
  // apart. The first binding is 1, which leaves 0 free to mean that no request is in flight.
  ++m_Binding;
  const bool rtl = NSLanguage::shareInstance().Direction() == 1;
  m_FileNameBt->setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
  const QString name = ShownName(QString::fromStdString(file->FileName().value_or(std::string())));
  // The box and its gap take about 20 points of the line.
  m_FileNameBt->setText(m_FileNameBt->fontMetrics().elidedText(name, Qt::ElideMiddle, kSide - 22));
  ShowPlainToolTip(m_FileNameBt, name);
  SetSelectState(checked);
  // The icon comes first because it also resets the thumbnail flag and the tool tip left by the
  // previous file; a known text then covers it.
  ShowFileIcon();
  if (std::optional<std::string> text = file->PreviewText(); text && !text->empty())
    ShowText(QString::fromStdString(*text));
}

QString NSFileThumbPreViewCell::ThumbToolTip() const { return m_ThumbPreView->toolTip(); }

// isHidden tells whether the label itself was hidden, so the result does not depend on the grid
// being on screen.
bool NSFileThumbPreViewCell::isShowingTooLarge() const {
  return !m_ShowingThumbnail && m_FileData && m_FileData->isTooLargeToShow() && !m_ThumbImageView->isHidden();
}

void NSFileThumbPreViewCell::SetSelectState(bool checked) { m_FileNameBt->setChecked(checked); }

bool NSFileThumbPreViewCell::ShowThumb() const {
  if (!m_FileData || m_FileData->isDamaged() || m_FileData->isTooLargeToShow()) return false;
  if (std::optional<std::string> text = m_FileData->PreviewText(); text && !text->empty()) return false;
  return NSFilePreviewFormat::shareInstance().isThumbnailPreview(
      MyExtensions::Suffix(m_FileData->FileName().value_or(std::string())));
}

// Does not test for a request already in flight; the grid's pump checks isLoadThumb() before
// calling.
void NSFileThumbPreViewCell::LoadingThumbnails() {
  if (!m_FileData || m_FileData->isDamaged() || m_FileData->isTooLargeToShow()) return;
  const FileRequestVolume volume = VolumeOf(m_ScanDiskModel.get(), m_FileData->ScanMode());
  if (std::optional<std::string> text = m_FileData->PreviewText(); text && !text->empty()) {
    ShowText(QString::fromStdString(*text));
    return;
  }
  // These stay with the request when the tile is rebound. Sent under binding 7 and rebound to 8,
  // the tile still reports a load, and AskedFile() still names the old file, until reply 7
  // arrives.
  m_InFlight = m_Binding;
  m_InFlightFile = m_FileData;
  QPointer<NSFileThumbPreViewCell> self(this);
  std::shared_ptr<Client> client = m_Client;
  NSFileDataPtr file = m_FileData;
  const uint64_t binding = m_Binding;
  const std::chrono::milliseconds wait = m_DecodeWait;
  StartOnThumbnailPool([self, client, file, volume, binding, wait] {
    ThumbnailRequest request = client->Get();
    FileImageHandler reply = [self, file, binding, wait](std::optional<PreviewBytes> data,
                                                         std::optional<std::string> text) {
      // The decode gets a task of its own, so the thread that delivers the answer is not held by
      // it.
      DecodeOnThumbnailPool([self, file, binding, wait, data = std::move(data), text = std::move(text)]() mutable {
        FittedPicture thumb = DecodeThumb(data, *file, wait);
        // The file's bytes go before the main thread is asked to show the thumbnail.
        data.reset();
        // noRoom is tested before busy, so a result with both set is queued again when room frees.
        PostToMainQueue([self, file, binding, thumb = std::move(thumb), text = std::move(text)] {
          if (self)
            self->Reply(binding, file, thumb.picture, thumb.tooLarge, text,
                        thumb.noRoom ? Outcome::noRoom
                        : thumb.busy ? Outcome::busy
                                     : Outcome::answered);
        });
      });
    };
    // Builds the callback for one failure outcome. It skips the decode but still goes through the
    // main queue, because Reply changes the tile.
    const auto noAnswer = [self, file, binding](Outcome outcome) {
      return [self, file, binding, outcome] {
        PostToMainQueue([self, file, binding, outcome] {
          if (self) self->Reply(binding, file, QImage(), false, std::nullopt, outcome);
        });
      };
    };
    // An empty request function counts as unanswered, so the in-flight mark is cleared and the
    // grid can schedule another try.
    if (request)
      request(file, volume, std::move(reply), noAnswer(Outcome::unanswered), noAnswer(Outcome::serviceEnded));
    else
      noAnswer(Outcome::unanswered)();
  });
}

void NSFileThumbPreViewCell::Reply(uint64_t binding, const NSFileDataPtr& file, const QImage& image, bool tooLarge,
                                   const std::optional<std::string>& text, Outcome outcome) {
  // A reply for another binding must not clear the mark of the request now in flight.
  if (binding == m_InFlight) {
    m_InFlight = 0;
    m_InFlightFile.reset();
  }
  // Its reader could not run now: the file is neither damaged nor too large, and keeps its icon
  // until the grid shows it again; without room among the decodes under way, until one of them
  // gives its share back, when the tile still showing it is queued again.
  if (outcome == Outcome::busy) return;
  if (outcome == Outcome::noRoom) {
    QPointer<NSFileThumbPreViewCell> self(this);
    // By the time room frees, the tile may be gone, rebound, loading again or no longer in want of
    // a thumbnail, so each is checked on the main queue.
    PictureDecodeReservation::WhenRoomFrees([self, binding] {
      PostToMainQueue([self, binding] {
        if (self && self->m_Binding == binding && !self->isLoadThumb() && self->ShowThumb() && self->handlerRequeue)
          self->handlerRequeue(self);
      });
    });
    return;
  }
  if (outcome != Outcome::answered) {
    if (handlerUnanswered) handlerUnanswered(this, file, outcome == Outcome::serviceEnded);
    return;
  }
  // What was learnt belongs to the file asked about, whatever the tile shows now. Only bytes that
  // do not decode make a damaged file; a picture past the decode bound is not one.
  const bool hasText = text && !text->empty();
  // A picture wins over text, text over the size flag, and damage is the last resort. A null image
  // with text "abc" stores the text even if tooLarge is set; a null image with empty text and no
  // flag marks the file damaged.
  if (image.isNull() && hasText)
    file->setPreviewText(*text);
  else if (image.isNull() && tooLarge)
    file->setTooLargeToShow(true);
  else if (image.isNull())
    file->setIsDamaged(true);
  // The picture is not shown under a newer binding, even one for the same file; the tile is
  // offered for another request if its present file still wants one.
  if (binding != m_Binding || file != m_FileData) {
    if (ShowThumb() && handlerRequeue) handlerRequeue(this);
    return;
  }
  // The icon is drawn again for a picture too large because the flag just set on the file adds the
  // tool tip. A damaged file needs no step: its icon is already there.
  if (!image.isNull())
    ShowImage(image);
  else if (hasText)
    ShowText(QString::fromStdString(*text));
  else if (tooLarge)
    ShowFileIcon();
}

void NSFileThumbPreViewCell::ShowFileIcon() {
  m_ShowingThumbnail = false;
  const bool tooLarge = m_FileData && m_FileData->isTooLargeToShow();
  m_ThumbPreView->setToolTip(tooLarge ? Tr("PictureTooLargeToShow") : QString());
  m_ThumbImageView->setPixmap(FileTypeIcon(m_FileData ? m_FileData->FileName().value_or(std::string()) : std::string())
                                  .pixmap(kIconSide, kIconSide));
  m_ThumbImageView->show();
  m_ThumbTextView->hide();
}

// Keeps the proportions and also enlarges: a 50 x 20 image is shown at 100 x 40, since the width
// reaches its limit first.
void NSFileThumbPreViewCell::ShowImage(const QImage& image) {
  m_ShowingThumbnail = true;
  m_ThumbImageView->setPixmap(
      QPixmap::fromImage(image.scaled(kThumbWidth, kThumbHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
  m_ThumbImageView->show();
  m_ThumbTextView->hide();
}

// Clears the thumbnail flag too, so isShowingThumbnail() is true for pictures alone.
void NSFileThumbPreViewCell::ShowText(const QString& text) {
  m_ShowingThumbnail = false;
  m_ThumbTextView->setText(text);
  m_ThumbImageView->hide();
  m_ThumbTextView->show();
}

bool NSFileThumbPreViewCell::isShowingThumbnail() const { return m_ShowingThumbnail; }
bool NSFileThumbPreViewCell::isShowingText() const { return !m_ThumbTextView->isHidden(); }

// A press more than 500 ms after the stored one only starts a new pair. With presses at t and t +
// 300 the second opens the preview; exactly 500 still counts. Opening leaves the stored time
// unchanged.
void NSFileThumbPreViewCell::PreViewBtEvent(double nowMs) {
  if (nowMs - m_SelectBtEventTime > kDoubleClickMs) {
    m_SelectBtEventTime = nowMs;
    return;
  }
  if (handlerPreView && m_FileData) handlerPreView(m_FileData);
}

bool NSFileThumbPreViewCell::eventFilter(QObject* watched, QEvent* event) {
  // The second click of a quick pair arrives as a double click.
  const bool click = event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick;
  if (watched == m_ThumbPreView && click && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
    PreViewBtEvent(NSFileData::TimeIntervalStamp());
  // The base class returns false, so the press is observed here and still delivered to the area.
  return QWidget::eventFilter(watched, event);
}
