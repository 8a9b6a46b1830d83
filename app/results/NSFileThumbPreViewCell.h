#pragma once
// One tile of the thumbnail grid: the file's thumbnail, its preview text or its type icon above
// a check box with the file name. Tiles are reused for other files as the grid scrolls; each
// keeps the request function its grid's maker gave it on its first request.

#include "FileRequestClient.h"
#include "NSDiskModel.h"
#include "NSFileData.h"

#include <QWidget>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QCheckBox;
class QLabel;
class NSViewColor;

// Asks for one file's thumbnail; the handler, `unanswered` when the service gave no answer, or
// `serviceEnded` when it ended after the request went out, runs once, on any thread.
using ThumbnailRequest =
    std::function<void(const NSFileDataPtr& file, const FileRequestVolume& volume, FileImageHandler handler,
                       FileUnansweredHandler unanswered, FileUnansweredHandler serviceEnded)>;
// Makes the request function of one tile (the grid's one client); run off the main thread.
using ThumbnailRequestMaker = std::function<ThumbnailRequest()>;

class NSFileThumbPreViewCell : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kSide = 120;
  static constexpr int kThumbWidth = 100;
  static constexpr int kThumbHeight = 70;
  // A second click on the thumbnail within this time opens the preview.
  static constexpr double kDoubleClickMs = 500;

  NSFileThumbPreViewCell(ThumbnailRequestMaker maker, QWidget* parent = nullptr);
  ~NSFileThumbPreViewCell() override;

  // A new way of asking for thumbnails, used from the next request on.
  void setRequestMaker(ThumbnailRequestMaker maker);
  const NSFileDataPtr& FileData() const { return m_FileData; }
  // Binds the tile to a file: check box, name, and the type icon or the file's known text.
  void setFileData(const NSFileDataPtr& file, bool checked);
  void setScanDiskModel(NSDiskModelPtr disk) { m_ScanDiskModel = std::move(disk); }
  void SetSelectState(bool checked);
  // How long a reply's decode waits for room in the decode budget (tests shorten it).
  void setDecodeWait(std::chrono::milliseconds wait) { m_DecodeWait = wait; }
  // The file wants a thumbnail: not damaged, not too large to show, no text yet, and of a kind
  // the service draws.
  bool ShowThumb() const;
  // True while a request of this tile is in flight.
  bool isLoadThumb() const { return m_InFlight != 0; }
  // The file of the request in flight, or null.
  const NSFileData* AskedFile() const { return m_InFlightFile.get(); }
  // Starts the request now (off the main thread); its reply is decoded there, once, at the
  // tile's size, and shown only if the tile still shows the binding it was made for. A file the
  // service answered nothing for is not asked again, nor a picture too large to decode (it keeps
  // its type icon); one it gave no answer for goes to handlerUnanswered; one the decode budget
  // had no room for keeps its icon and is queued again (handlerRequeue) as soon as a decode gives
  // its share back; one whose reader could not run otherwise, when the grid shows it again.
  void LoadingThumbnails();
  void ShowFileIcon();
  void ShowImage(const QImage& image);
  void ShowText(const QString& text);
  // A thumbnail (not the type icon) is shown.
  bool isShowingThumbnail() const;
  // The type icon stands for a picture too large to show, and says so in the tool tip.
  bool isShowingTooLarge() const;
  QString ThumbToolTip() const;
  bool isShowingText() const;
  QCheckBox* FileNameBt() const { return m_FileNameBt; }
  // A click on the thumbnail area at the given time (milliseconds since 1970).
  void PreViewBtEvent(double nowMs);

  std::function<void(const NSFileDataPtr& file, bool checked)> handlerSelect;
  std::function<void(const NSFileDataPtr& file)> handlerPreView;
  // The tile's file still wants a thumbnail after a reply for a binding the tile no longer shows.
  // The grid queues the tile again while it is in view.
  std::function<void(NSFileThumbPreViewCell* tile)> handlerRequeue;
  // The request for `file` got no answer; `serviceEnded`: its service ended after it went out.
  std::function<void(NSFileThumbPreViewCell* tile, const NSFileDataPtr& file, bool serviceEnded)> handlerUnanswered;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Client;
  // busy: the answer came, but its reader could not run now; noRoom: the decodes under way left
  // it no room.
  enum class Outcome { answered, unanswered, serviceEnded, busy, noRoom };
  // `tooLarge`: the answer is a picture too large to decode.
  void Reply(uint64_t binding, const NSFileDataPtr& file, const QImage& image, bool tooLarge,
             const std::optional<std::string>& text, Outcome outcome);

  NSFileDataPtr m_FileData;
  NSDiskModelPtr m_ScanDiskModel;
  std::shared_ptr<Client> m_Client;
  // Number of the current binding; a reply carries the number it was asked under.
  uint64_t m_Binding = 0;
  // Binding and file of the request in flight; 0 and null when none is.
  uint64_t m_InFlight = 0;
  NSFileDataPtr m_InFlightFile;
  double m_SelectBtEventTime = 0;
  std::chrono::milliseconds m_DecodeWait;
  bool m_ShowingThumbnail = false;
  NSViewColor* m_ThumbPreView = nullptr;
  QLabel* m_ThumbImageView = nullptr;
  QLabel* m_ThumbTextView = nullptr;
  QCheckBox* m_FileNameBt = nullptr;
};
