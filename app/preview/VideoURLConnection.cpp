/*
 * Serves a video held in memory by byte range, on two paths: request objects, kept in a pending
 * list until they are answered in full, and QIODevice reads at the current position. Both take
 * their bytes from Range and so share one rule for the limits. SetData has to come first, since
 * without a block no range lies inside.
 */
#include "VideoURLConnection.h"

#include <algorithm>

void VideoURLConnection::SetData(const PreviewBytes& data) {
  // This constructor copies the bytes, so the caller's block may go afterwards.
  m_VideoData = QByteArray(reinterpret_cast<const char*>(data.data()), static_cast<qsizetype>(data.size()));
  m_offset = 0;
  m_downLoadingOffset = static_cast<uint64_t>(m_VideoData.size());
  m_mimeType = QStringLiteral("video/mp4");
}

QUrl VideoURLConnection::getSchemeVideoURL(const QUrl& url) {
  QUrl schemed(url);
  schemed.setScheme(QStringLiteral("streaming"));
  return schemed;
}

bool VideoURLConnection::shouldWaitForLoadingOfRequestedResource(const VideoLoadingRequestPtr& request) {
  if (request) m_pendingRequests.push_back(request);
  processPendingRequests();
  return true;
}

// Matches the same request object, not an equal range.
void VideoURLConnection::didCancelLoadingRequest(const VideoLoadingRequestPtr& request) {
  std::erase(m_pendingRequests, request);
}

void VideoURLConnection::processPendingRequests() {
  // Finished requests are marked here and removed after the loop, since erasing would invalidate
  // the iteration.
  for (const VideoLoadingRequestPtr& request : m_pendingRequests) {
    if (request->wantsContentInformation) fillInContentInformation(*request);
    if (!request->wantsData || LoadingDataForRequest(*request)) request->finished = true;
  }
  std::erase_if(m_pendingRequests, [](const VideoLoadingRequestPtr& request) { return request->finished; });
}

void VideoURLConnection::fillInContentInformation(VideoLoadingRequest& request) const {
  request.byteRangeAccessSupported = true;
  request.contentType = m_mimeType;
  request.contentLength = static_cast<uint64_t>(m_VideoData.size());
}

QByteArrayView VideoURLConnection::Range(uint64_t start, uint64_t length, bool* inside) const {
  const uint64_t end = m_offset + m_downLoadingOffset;
  *inside = !m_VideoData.isEmpty() && start >= m_offset && start <= end;
  if (!*inside) return {};
  // start <= end holds here, so the subtraction cannot wrap. Of 1000 bytes, 50 asked for at 990
  // give 10; at 1000 the view is empty, yet inside.
  const uint64_t count = std::min(length, end - start);
  return QByteArrayView(m_VideoData).sliced(static_cast<qsizetype>(start - m_offset), static_cast<qsizetype>(count));
}

bool VideoURLConnection::LoadingDataForRequest(VideoLoadingRequest& request) const {
  const uint64_t start = request.currentOffset != 0 ? request.currentOffset : request.requestedOffset;
  bool inside = false;
  const QByteArrayView bytes = Range(start, request.requestedLength, &inside);
  if (!inside) return false;
  request.received.append(bytes);
  request.currentOffset = start + static_cast<uint64_t>(bytes.size());
  // Compared without forming start + length, which a hostile length could overflow.
  const uint64_t end = m_offset + m_downLoadingOffset;
  // In a block of 1000, 100 bytes asked for at 900 finish the request; 200 append 100 and leave it
  // pending.
  return end - start >= request.requestedLength;
}

qint64 VideoURLConnection::readData(char* data, qint64 maxSize) {
  if (maxSize <= 0) return 0;
  bool inside = false;
  const QByteArrayView bytes = Range(static_cast<uint64_t>(pos()), static_cast<uint64_t>(maxSize), &inside);
  // Exactly at the end the read gives 0; beyond it, or with no block, -1.
  if (!inside) return -1;
  std::copy(bytes.begin(), bytes.end(), data);
  return bytes.size();
}
