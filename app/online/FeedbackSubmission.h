#pragma once

// The feedback form's submission: its token, its multipart body and the pictures it carries.

#include <QByteArray>
#include <QImage>
#include <QList>
#include <cstdint>
#include <string>

namespace feedback {

constexpr int32_t kAppId = 5;
constexpr char kBoundary[] = "BOUNDARY";
// Pictures are sent at most 1080 points on their longer side and at most this many bytes.
constexpr int kLongestSide = 1080;
constexpr qsizetype kMaxPictureBytes = 10486783;

// MD5 over the application id, the type, the (empty) mobile, m 0, the (empty) code, the server
// time and the API secret. The feedback text is not part of it.
std::string Token(int32_t typeId, const std::string& serverTime, const std::string& secret);

// The form: appid, typeid, mobile, content, code, m, ts, token, then one "image" part per picture
// named after the server time and its number.
QByteArray Body(int32_t typeId, const std::string& content, const std::string& serverTime, const std::string& token,
                const QList<QByteArray>& pictures);

// JPEG data of the picture, scaled down to 1080 on its longer side when larger, at quality 0.9
// halved until the data fits the limit.
QByteArray imageTo1080(const QImage& image);
// The size a picture is sent at.
QSize SentSize(const QSize& size);

// A uniformly drawn integer from `from` to `to`, both included.
int32_t getRandomNumber(int32_t from, int32_t to);

}  // namespace feedback
