/*
 * Fetches interface texts by key and puts one argument into them.
 */
#include "OnlineTexts.h"

#include "NSLanguage.h"

QString OnlineText(const char* key) { return NSLanguage::shareInstance().Localized(QString::fromUtf8(key)); }

// Replaces a single placeholder: "Version %@" with "6.2" gives "Version 6.2". A text without one,
// such as "Version", gets the argument appended after a blank, so it is not lost.
QString OnlineTextFormat(const char* key, const QString& argument) {
  QString text = OnlineText(key);
  for (const char* placeholder : {"%@", "%ld", "%d"}) {
    const qsizetype at = text.indexOf(QLatin1String(placeholder));
    if (at >= 0) return text.replace(at, static_cast<qsizetype>(qstrlen(placeholder)), argument);
  }
  return text + QLatin1Char(' ') + argument;
}
