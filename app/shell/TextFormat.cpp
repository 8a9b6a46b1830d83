/*
 * Fills only the first "%@"; one inside the argument stays as plain text.
 */
#include "TextFormat.h"

QString FormatText(const QString& format, const QString& argument) {
  const qsizetype at = format.indexOf(QStringLiteral("%@"));
  if (at < 0) return format + QLatin1Char(' ') + argument;
  QString text = format;
  return text.replace(at, 2, argument);
}
