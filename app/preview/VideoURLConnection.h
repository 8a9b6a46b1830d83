#pragma once
// A video held in memory, handed to the media framework as a source of its own: the framework
// asks for byte ranges and the source answers them from the block.

#include "PreviewImageCodec.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <memory>
#include <vector>

// One request of the media framework: the content facts, a byte range, or both.
struct VideoLoadingRequest {
  bool wantsContentInformation = false;
  bool byteRangeAccessSupported = false;
  QString contentType;
  uint64_t contentLength = 0;

  bool wantsData = true;
  uint64_t requestedOffset = 0;
  uint64_t requestedLength = 0;
  // Where the next answered byte goes: the requested offset plus what was answered so far.
  uint64_t currentOffset = 0;
  QByteArray received;
  bool finished = false;
};
using VideoLoadingRequestPtr = std::shared_ptr<VideoLoadingRequest>;

class VideoURLConnection : public QIODevice {
  Q_OBJECT
 public:
  VideoURLConnection() = default;

  void SetData(const PreviewBytes& data);
  // The same address with the scheme "streaming", which the framework leaves to this source.
  static QUrl getSchemeVideoURL(const QUrl& url);

  // Keeps the request and serves every pending one; always true (the answer may come later).
  bool shouldWaitForLoadingOfRequestedResource(const VideoLoadingRequestPtr& request);
  void didCancelLoadingRequest(const VideoLoadingRequestPtr& request);
  void processPendingRequests();
  void fillInContentInformation(VideoLoadingRequest& request) const;
  // Answers what the block holds of the request; true when the whole request is answered.
  bool LoadingDataForRequest(VideoLoadingRequest& request) const;

  const std::vector<VideoLoadingRequestPtr>& pendingRequests() const { return m_pendingRequests; }
  const QString& mimeType() const { return m_mimeType; }

  bool isSequential() const override { return false; }
  qint64 size() const override { return m_VideoData.size(); }

 protected:
  // The framework's reads are requests at the current position, answered by the same rule.
  qint64 readData(char* data, qint64 maxSize) override;
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  // The bytes of [start, start + length) that the block holds; empty when start lies outside it.
  QByteArrayView Range(uint64_t start, uint64_t length, bool* inside) const;

  QByteArray m_VideoData;
  QString m_mimeType;
  uint64_t m_downLoadingOffset = 0;
  uint64_t m_offset = 0;
  std::vector<VideoLoadingRequestPtr> m_pendingRequests;
};
