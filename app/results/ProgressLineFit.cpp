/*
 * Joins figures and a message into one line and shortens it to a pixel width. Measuring and
 * fitting both go through Joined, so the width ProgressLineWidth reports is exactly what the uncut
 * line needs.
 */
#include "ProgressLineFit.h"

#include <QFontMetrics>

namespace {

QString Joined(const QString& figures, const QString& message) {
  return message.isEmpty() ? figures : figures + QString::fromUtf16(kProgressLineJoin) + message;
}

}  // namespace

int ProgressLineWidth(const QString& figures, const QString& message, const QFontMetrics& metrics) {
  return metrics.horizontalAdvance(Joined(figures, message));
}

QString FittedProgressLine(const QString& figures, const QString& message, const QFontMetrics& metrics, int width) {
  const QString whole = Joined(figures, message);
  if (metrics.horizontalAdvance(whole) <= width) return whole;
  if (message.isEmpty()) return metrics.elidedText(figures, Qt::ElideRight, width);
  const QString tail = QString::fromUtf16(kProgressLineJoin) + message;
  // The separator and message are reserved first: at a width of 300 with a tail of 120, the
  // figures get 180.
  const int room = width - metrics.horizontalAdvance(tail);
  const QString shortened = room > 0 ? metrics.elidedText(figures, Qt::ElideMiddle, room) : QString();
  // A figure cut down to its ellipsis tells nothing: the message alone then.
  if (shortened.size() <= 1) return message;
  return shortened + tail;
}
