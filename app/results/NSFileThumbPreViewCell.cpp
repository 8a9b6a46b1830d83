#include "NSFileThumbPreViewCell.h"

#include "FileTypeIcon.h"
#include "MainQueue.h"
#include "NSColorExternal.h"
#include "NSFilePreviewFormat.h"
#include "NSLanguage.h"
#include "NSStringMyExtensions.h"
#include "NSViewColor.h"
#include "ShellFont.h"

#include <QCheckBox>
#include <QEvent>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QThreadPool>

#include <mutex>

namespace {

constexpr int kAreaBottom = 30;
constexpr int kNameHeight = 15;
constexpr int kNameBottom = 7;
constexpr int kIconSide = 64;


// Decoded and scaled off the main thread; a null image when the data are no picture.
QImage DecodeThumb(const std::optional<PreviewBytes>& data) {
  if (!data || data->empty()) return {};
  QImage image;
  if (!image.loadFromData(data->data(), static_cast<int>(std::min<size_t>(data->size(), INT32_MAX)))) return {};
  return image.scaled(NSFileThumbPreViewCell::kThumbWidth, NSFileThumbPreViewCell::kThumbHeight, Qt::KeepAspectRatio,
                      Qt::SmoothTransformation);
}

}  // namespace

// The tile's thumbnail client, made by the first request on a worker thread.
struct NSFileThumbPreViewCell::Client {
  ThumbnailRequestMaker maker;
  std::mutex mutex;
  ThumbnailRequest request;

  ThumbnailRequest Get() {
    std::lock_guard lock(mutex);
    if (!request && maker) request = maker();
    return request;
  }
};

NSFileThumbPreViewCell::NSFileThumbPreViewCell(ThumbnailRequestMaker maker, QWidget* parent)
    : QWidget(parent), m_Client(std::make_shared<Client>()) {
  m_Client->maker = std::move(maker);
  setFixedSize(kSide, kSide);
  m_ThumbPreView = new NSViewColor(this);
  m_ThumbPreView->setBackgroundColor(ColorHex("eff4f8"));
  m_ThumbPreView->setCornerRadius(2);
  m_ThumbPreView->setGeometry(0, 0, kSide, kSide - kAreaBottom);
  m_ThumbPreView->installEventFilter(this);
  m_ThumbImageView = new QLabel(m_ThumbPreView);
  m_ThumbImageView->setAlignment(Qt::AlignCenter);
  m_ThumbImageView->setGeometry((kSide - kThumbWidth) / 2, (m_ThumbPreView->height() - kThumbHeight) / 2, kThumbWidth,
                                kThumbHeight);
  m_ThumbImageView->setAttribute(Qt::WA_TransparentForMouseEvents);
  m_ThumbTextView = new QLabel(m_ThumbPreView);
  m_ThumbTextView->setFont(SystemFontOfSize(10));
  m_ThumbTextView->setWordWrap(true);
  m_ThumbTextView->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  m_ThumbTextView->setContentsMargins(4, 4, 4, 4);
  m_ThumbTextView->setGeometry(m_ThumbPreView->rect());
  m_ThumbTextView->setAttribute(Qt::WA_TransparentForMouseEvents);
  m_ThumbTextView->hide();
  m_FileNameBt = new QCheckBox(this);
  m_FileNameBt->setGeometry(0, kSide - kNameBottom - kNameHeight, kSide, kNameHeight);
  m_FileNameBt->setFont(SystemFontOfSize(11));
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

void NSFileThumbPreViewCell::setFileData(const NSFileDataPtr& file, bool checked) {
  if (!file) return;
  m_FileData = file;
  ++m_Binding;
  const bool rtl = NSLanguage::shareInstance().Direction() == 1;
  m_FileNameBt->setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
  const QString name = QString::fromStdString(file->FileName().value_or(std::string()));
  // The box and its gap take about 20 points of the line.
  m_FileNameBt->setText(m_FileNameBt->fontMetrics().elidedText(name, Qt::ElideMiddle, kSide - 22));
  m_FileNameBt->setToolTip(name);
  SetSelectState(checked);
  ShowFileIcon();
  if (std::optional<std::string> text = file->PreviewText(); text && !text->empty())
    ShowText(QString::fromStdString(*text));
}

void NSFileThumbPreViewCell::SetSelectState(bool checked) { m_FileNameBt->setChecked(checked); }

bool NSFileThumbPreViewCell::ShowThumb() const {
  if (!m_FileData || m_FileData->isDamaged()) return false;
  if (std::optional<std::string> text = m_FileData->PreviewText(); text && !text->empty()) return false;
  return NSFilePreviewFormat::shareInstance().isThumbnailPreview(
      MyExtensions::Suffix(m_FileData->FileName().value_or(std::string())));
}

void NSFileThumbPreViewCell::LoadingThumbnails() {
  if (!m_FileData || m_FileData->isDamaged()) return;
  const FileRequestVolume volume = VolumeOf(m_ScanDiskModel.get(), m_FileData->ScanMode());
  if (std::optional<std::string> text = m_FileData->PreviewText(); text && !text->empty()) {
    ShowText(QString::fromStdString(*text));
    return;
  }
  m_InFlight = m_Binding;
  m_InFlightFile = m_FileData;
  QPointer<NSFileThumbPreViewCell> self(this);
  std::shared_ptr<Client> client = m_Client;
  NSFileDataPtr file = m_FileData;
  const uint64_t binding = m_Binding;
  QThreadPool::globalInstance()->start([self, client, file, volume, binding] {
    ThumbnailRequest request = client->Get();
    FileImageHandler reply = [self, file, binding](std::optional<PreviewBytes> data, std::optional<std::string> text) {
      QImage image = DecodeThumb(data);
      PostToMainQueue([self, file, binding, image = std::move(image), text = std::move(text)] {
        if (self) self->Reply(binding, file, image, text, true);
      });
    };
    FileUnansweredHandler unanswered = [self, file, binding] {
      PostToMainQueue([self, file, binding] {
        if (self) self->Reply(binding, file, QImage(), std::nullopt, false);
      });
    };
    if (request)
      request(file, volume, std::move(reply), std::move(unanswered));
    else
      unanswered();
  });
}

void NSFileThumbPreViewCell::Reply(uint64_t binding, const NSFileDataPtr& file, const QImage& image,
                                   const std::optional<std::string>& text, bool answered) {
  if (binding == m_InFlight) {
    m_InFlight = 0;
    m_InFlightFile.reset();
  }
  // What was learnt belongs to the file asked about, whatever the tile shows now.
  const bool hasText = text && !text->empty();
  if (image.isNull() && hasText)
    file->setPreviewText(*text);
  else if (image.isNull() && answered)
    file->setIsDamaged(true);
  if (binding != m_Binding || file != m_FileData || !answered) {
    if (ShowThumb() && handlerRequeue) handlerRequeue(this);
    return;
  }
  if (!image.isNull())
    ShowImage(image);
  else if (hasText)
    ShowText(QString::fromStdString(*text));
}

void NSFileThumbPreViewCell::ShowFileIcon() {
  m_ShowingThumbnail = false;
  m_ThumbImageView->setPixmap(FileTypeIcon(m_FileData ? m_FileData->FileName().value_or(std::string()) : std::string())
                                    .pixmap(kIconSide, kIconSide));
  m_ThumbImageView->show();
  m_ThumbTextView->hide();
}

void NSFileThumbPreViewCell::ShowImage(const QImage& image) {
  m_ShowingThumbnail = true;
  m_ThumbImageView->setPixmap(
      QPixmap::fromImage(image.scaled(kThumbWidth, kThumbHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
  m_ThumbImageView->show();
  m_ThumbTextView->hide();
}

void NSFileThumbPreViewCell::ShowText(const QString& text) {
  m_ShowingThumbnail = false;
  m_ThumbTextView->setText(text);
  m_ThumbImageView->hide();
  m_ThumbTextView->show();
}

bool NSFileThumbPreViewCell::isShowingThumbnail() const { return m_ShowingThumbnail; }
bool NSFileThumbPreViewCell::isShowingText() const { return !m_ThumbTextView->isHidden(); }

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
  return QWidget::eventFilter(watched, event);
}
