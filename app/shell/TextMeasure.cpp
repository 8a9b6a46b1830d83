/*
 * Measures text by laying it out with word wrap in the font the shell draws with. Width and height
 * come from the same bounding rectangle, so both follow the same line breaks.
 */
#include <QFontMetricsF>
#include <QString>

#include "TextMeasure.h"
#include "ShellFont.h"

namespace MyExtensions {

namespace {

QRectF Bounds(std::string_view text, float fontSize, float width) {
  const QFontMetricsF metrics(SystemFontOfSize(fontSize));
  const QString string = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  // The huge height leaves the width as the only limit on wrapping.
  return metrics.boundingRect(QRectF(0, 0, width, 1e7), Qt::TextWordWrap, string);
}

}  // namespace

float WidthForString(std::string_view text, float fontSize) { return WidthForString(text, fontSize, 600.0f); }

float WidthForString(std::string_view text, float fontSize, float maxWidth) {
  return static_cast<float>(Bounds(text, fontSize, maxWidth).width());
}

float HeightForString(std::string_view text, float fontSize, float width) {
  return static_cast<float>(Bounds(text, fontSize, width).height());
}

}  // namespace MyExtensions
