/*
 * Builds what the feedback form posts: the token, the multipart body and pictures shrunk to fit.
 * Token and Body have to be given the same type and server time, because the hash covers values
 * that the form also carries in the open. Body takes pictures as finished bytes, such as
 * imageTo1080 returns.
 */
#include "FeedbackSubmission.h"

#include <QRandomGenerator>

#include "NSStringMyExtensions.h"
#include "ZLImage.h"

namespace feedback {

namespace {

QByteArray Field(const char* name, const QByteArray& value) {
  return "--" + QByteArray(kBoundary) + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value +
         "\r\n";
}

}  // namespace

std::string Token(int32_t typeId, const std::string& serverTime, const std::string& secret) {
  // Empty here and m 0, just as Body sends these fields; a change to one side needs the same
  // change to the other.
  const std::string mobile;
  const std::string code;
  const int32_t m = 0;
  return MyExtensions::md5(std::to_string(kAppId) + std::to_string(typeId) + mobile + std::to_string(m) + code +
                           serverTime + secret);
}

QByteArray Body(int32_t typeId, const std::string& content, const std::string& serverTime, const std::string& token,
                const QList<QByteArray>& pictures) {
  QByteArray body;
  body += Field("appid", QByteArray::number(kAppId));
  body += Field("typeid", QByteArray::number(typeId));
  body += Field("mobile", QByteArray());
  body += Field("content", QByteArray::fromStdString(content));
  body += Field("code", QByteArray());
  body += Field("m", "0");
  body += Field("ts", QByteArray::fromStdString(serverTime));
  body += Field("token", QByteArray::fromStdString(token));
  for (qsizetype n = 0; n < pictures.size(); ++n) {
    body += "--" + QByteArray(kBoundary) + "\r\nContent-Disposition: form-data; name=\"image\"; filename=\"" +
            QByteArray::fromStdString(serverTime) + QByteArray::number(n + 1) + ".jpg\"\r\n\r\n" + pictures[n] + "\r\n";
  }
  // The two hyphens after the boundary mark the end of the whole form.
  body += "--" + QByteArray(kBoundary) + "--\r\n";
  return body;
}

QSize SentSize(const QSize& size) {
  if (size.width() <= kLongestSide && size.height() <= kLongestSide) return size;
  if (size.width() > size.height()) {
    // The product is taken in 64 bits so that it can't overflow: 4000 x 3000 becomes 1080 x 810.
    return QSize(kLongestSide, static_cast<int>(static_cast<int64_t>(size.height()) * kLongestSide / size.width()));
  }
  return QSize(static_cast<int>(static_cast<int64_t>(size.width()) * kLongestSide / size.height()), kLongestSide);
}

QByteArray imageTo1080(const QImage& image) {
  const QSize size = SentSize(image.size());
  const QImage sent = size == image.size() ? image : ZLImage::resizeImage1(image, QSizeF(size));
  double quality = 0.9;
  // A failed encoding becomes empty data, which also ends the loop below.
  QByteArray data = ZLImage::compressedImageDataWithImg(sent, quality).value_or(QByteArray());
  // Halving stops once the quality has nothing left to give.
  while (data.size() > kMaxPictureBytes && quality > 0.001) {
    // Each try encodes `sent` afresh, so losses don't add up. From 0.9 there are at most ten
    // halvings, down to about 0.0009; the last result is returned whatever its size.
    quality /= 2;
    data = ZLImage::compressedImageDataWithImg(sent, quality).value_or(QByteArray());
  }
  return data;
}

// The upper bound of bounded() is excluded, hence the + 1; `to` must be below the int32_t maximum.
int32_t getRandomNumber(int32_t from, int32_t to) { return QRandomGenerator::global()->bounded(from, to + 1); }

}  // namespace feedback
